// A picture of a tune: its notes per channel over time, as the register stream decodes them
// (NoteDecoder). Time runs across in player ticks, pitch runs up in semitones, each channel has its
// colour, a note's tail (its release, from the key-off on) is drawn thin, lines down the roll mark
// each pattern's start (and, when the roll is told the tune's metre, its beats and bars), a legend
// names the channels, and the channels that play drums are drawn as hits in a strip of their own
// under the pitched notes.
// The tune's length is known from the start, so the scale is too: each note is drawn as it ends,
// and memory stays within the picture's size however long the tune.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "audio/DrumTally.hpp"
#include "audio/NoteDecoder.hpp"
#include "audio/RollColours.hpp"

namespace audio {

// The tune's metre in pattern lines, counted from each pattern's start; 0: not known, no such lines.
struct RollMetre {
    std::uint32_t beatLines = 0;
    std::uint32_t barLines = 0;
};

class PianoRoll {
public:
    // A roll of a tune that ends at `endTick`; `listening` as for NoteDecoder.
    explicit PianoRoll(std::uint64_t endTick, std::uint64_t clockHz = chipMasterClockHz, bool listening = false);

    void write(std::uint64_t tick, std::uint8_t reg, std::uint8_t value) { decoder_.write(tick, reg, value); }
    void heard(std::uint64_t tick, const RollLoudness& loudness) { decoder_.heard(tick, loudness); }
    // The metre to draw beat and bar lines by (none unless told).
    void setMetre(RollMetre metre) { metre_ = metre; }
    // Line `line` of a pattern (counted from the pattern's start) began at `tick`; `patternAt`: it is
    // the first line played of that pattern, the one at this position in the order list.
    void markLine(std::uint64_t tick, std::uint32_t line, std::optional<std::uint16_t> patternAt);
    // Names for the patterns in the headers at their starts: names[n] for order position n.
    void namePatterns(const std::vector<std::string>& names) { patternNames_ = names; }
    // Names for the channels in the legend, beside their numbers: names[n] for channel n, as many as
    // given (letters, digits and the show's marks show, letters in capitals).
    void nameChannels(const std::vector<std::string>& names);
    // Closes every note still sounding at the end.
    void end() { decoder_.end(endTick_); }
    // Draws these channels (bit n for channel n) in the drum strip and the others as notes, in place
    // of judging them by their hits.
    void setDrumChannels(std::uint16_t channels) { drumsGiven_ = channels; }
    // The channels drawn in the drum strip: bit n for channel n.
    std::uint16_t drumChannels() const;
    // The roll as RGB pixels, 3 bytes a pixel, row by row; and as a PNG.
    struct Image {
        int width;
        int height;
        std::vector<std::uint8_t> rgb;
    };
    Image image() const;
    std::vector<std::uint8_t> png() const;

private:
    void draw(const RollNote& note);
    void mark(const RollHit& hit);
    int xOf(std::uint64_t tick) const;

    std::uint64_t endTick_;
    double pixelsPerTick_;
    int width_;
    NoteDecoder decoder_;
    // Notes by canvas row, a row made when first drawn on: per pixel two bits for each channel, the
    // loudness it is drawn at there (0: not drawn), and in the top bits 1 + the channel whose struck
    // edge lies there.
    std::vector<std::vector<std::uint32_t>> rows_;
    std::vector<std::uint8_t> columns_;   // the line drawn down each column: 0 none, 1 beat, 2 bar, 3 pattern
    RollMetre metre_;
    // Each channel's hits along the drum strip: per column 0 nothing, 1 sounding, 2 struck.
    std::array<std::vector<std::uint8_t>, rollChannels> hitColumns_;
    std::array<DrumTally, rollChannels> tallies_{};
    std::array<std::string, rollChannels> names_;
    std::optional<std::uint16_t> drumsGiven_;
    std::vector<std::string> patternNames_;
    // The order position of the pattern starting at each column (with columns_ at 3).
    std::vector<std::uint16_t> positions_;
    std::array<double, rollChannels> lowest_{}, highest_{};   // each channel's pitches drawn; lowest > highest: none
};

}   // namespace audio

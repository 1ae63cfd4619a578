// A picture of a tune: its notes per channel over time, decoded from the register stream (a key-on
// edge starts a note, F-number and block give its pitch). Where the roll also hears the chip
// (FadeWatch), a note ends where it falls silent: a percussive note at the end of its decay, a
// released note at the end of its release, drawn thin from its key-off on; without the chip a note
// ends at its key-off. Time runs across in player ticks, pitch runs up in semitones, each channel
// has its colour, lines down the roll mark each pattern's start (and, when the roll is told the
// tune's metre, its beats and bars), a legend names the channels, and the channels that play drums
// are drawn as hits in a strip of their own under the pitched notes.
// The tune's length is known from the start, so the scale is too: each note is drawn as it ends,
// and memory stays within the picture's size however long the tune.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "audio/Timeline.hpp"
#include "opl2/Registers.hpp"

namespace audio {

constexpr int rollChannels = opl2::channelCount;
constexpr std::uint16_t allRollChannels = (1u << rollChannels) - 1;

// How loud each channel is heard, from 0 (silent: 30 dB or more under the loudest it has sounded) up
// through quiet (20 to 30 dB under) and half (10 to 20) to full (within 10 dB).
enum class Loudness : std::uint8_t { silent, quiet, half, full };
using RollLoudness = std::array<Loudness, rollChannels>;

// A stretch of one note at one pitch: from tick `start` up to `end`, at `semitone` (69 = A 440 Hz).
struct RollNote {
    std::uint64_t start;
    std::uint64_t end;
    double semitone;
    int channel;
    bool struck;      // begun by a key-on, not a pitch change in a held note
    bool tail;        // after the key-off: the release fading out
    bool continued;   // the same note goes on in the next stretch (a slide, its release, a fade)
    Loudness loudness = Loudness::full;
};

// A note's whole sound, from its key-on to where it ends (silence, the next key-on, the end).
struct RollHit {
    std::uint64_t start;
    std::uint64_t end;
    int channel;
    double semitone;   // the struck pitch
    double drop;       // semitones its pitch fell below the struck pitch, at the lowest
    bool rhythm;       // struck by a rhythm-mode drum key
    bool fellSilent;   // faded out while its key was held (a decay to silence)
};

// Turns register writes into notes, each handed on when it ends.
class NoteDecoder {
public:
    // `clockHz`: the chip's clock, which sets the pitch an F-number makes. `listening`: whether heard()
    // will report the chip's levels; then a released note goes on as a tail until it falls silent.
    explicit NoteDecoder(std::function<void(const RollNote&)> noteEnded, std::uint64_t clockHz = chipMasterClockHz,
                         bool listening = false, std::function<void(const RollHit&)> hitEnded = {})
        : noteEnded_(std::move(noteEnded)), hitEnded_(std::move(hitEnded)), clockHz_(clockHz), listening_(listening) {}
    void write(std::uint64_t tick, std::uint8_t reg, std::uint8_t value);
    // At the start of `tick` the chip hears each channel so loud: the notes of the silent ones end.
    void heard(std::uint64_t tick, const RollLoudness& loudness);
    // Ends every note still sounding at `tick`.
    void end(std::uint64_t tick);

private:
    enum class Sound : std::uint8_t { none, held, tail, faded };
    struct Voice {
        std::uint16_t fnum = 0;
        std::uint8_t block = 0;
        bool channelKey = false;
        bool rhythmKey = false;
        Sound sound = Sound::none;
        std::uint64_t since = 0;
        double semitone = 0;
        bool struck = false;
        Loudness loudness = Loudness::full;
        // The hit under way, while sound is held or tail.
        std::uint64_t hitStart = 0;
        double hitSemitone = 0;
        double lowest = 0;
        bool hitRhythm = false;
    };
    void update(int channel, std::uint64_t tick, bool strike, bool rhythmMode);
    void closeStretch(int channel, std::uint64_t tick, bool continued = false);
    void closeHit(int channel, std::uint64_t tick, bool fellSilent);

    std::function<void(const RollNote&)> noteEnded_;
    std::function<void(const RollHit&)> hitEnded_;
    std::uint64_t clockHz_;
    bool listening_;
    bool rhythmMode_ = false;
    std::array<Voice, rollChannels> voices_{};
};

// Whether a channel plays drums, from its hits: it does when at least half of them are drum hits,
// which are those struck by a rhythm-mode drum key, those whose pitch falls an octave or more (a
// kick's slide), and, on a channel of at least eight hits of which nine in ten strike at most
// three pitches, those that fall silent while their key is held (a snare, a hat, a shaker).
class DrumTally {
public:
    static constexpr double slideSemitones = 12;
    static constexpr std::uint32_t fewestHits = 8;
    static constexpr std::uint32_t pitches = 3;

    void add(const RollHit& hit);
    bool any() const { return hits_ != 0; }
    bool drums() const;

private:
    // Struck pitches by whole semitone over the canvas's span, from its lowest.
    static constexpr int pitchBins = 211;
    std::uint32_t hits_ = 0, rhythm_ = 0, slid_ = 0, percussive_ = 0;
    std::array<std::uint32_t, pitchBins> byPitch_{};
};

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

// The colour channel n is drawn in at a loudness: red, green, blue.
std::array<std::uint8_t, 3> rollColour(int channel, Loudness loudness = Loudness::full);
// The colour of the line drawn down the roll at a beat (1), a bar (2) or a pattern's start (3).
std::array<std::uint8_t, 3> rollLineColour(int kind);

// The pitch of a channel's F-number and block on the chip, in semitones (69 = A 440 Hz).
double semitoneOf(std::uint16_t fnum, std::uint8_t block, std::uint64_t clockHz = chipMasterClockHz);

}   // namespace audio

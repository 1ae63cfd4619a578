// A picture of a tune: its notes per channel over time, decoded from the register stream alone
// (a key-on edge starts a note, F-number and block give its pitch, a key-off ends it). Time runs
// across in player ticks, pitch runs up in semitones, each channel has its colour, and a bar
// line marks every 64 pattern lines. The tune's length is known from the start, so the scale is
// too: each note is drawn as it ends, and memory stays within the picture's size however long
// the tune.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "audio/Timeline.hpp"
#include "opl2/Registers.hpp"

namespace audio {

constexpr int rollChannels = opl2::channelCount;

// A note as the register stream gives it: from tick `start` up to `end`, at `semitone` (69 = A 440 Hz).
struct RollNote {
    std::uint64_t start;
    std::uint64_t end;
    double semitone;
    int channel;
    bool struck;   // begun by a key-on, not a pitch change in a held note
};

// Turns register writes into notes, each handed on when it ends.
class NoteDecoder {
public:
    // `clockHz`: the chip's clock, which sets the pitch an F-number makes.
    explicit NoteDecoder(std::function<void(const RollNote&)> noteEnded, std::uint64_t clockHz = chipMasterClockHz)
        : noteEnded_(std::move(noteEnded)), clockHz_(clockHz) {}
    void write(std::uint64_t tick, std::uint8_t reg, std::uint8_t value);
    // Ends every note still sounding at `tick`.
    void end(std::uint64_t tick);

private:
    struct Voice {
        std::uint16_t fnum = 0;
        std::uint8_t block = 0;
        bool channelKey = false;
        bool rhythmKey = false;
        bool sounding = false;
        std::uint64_t since = 0;
        double semitone = 0;
        bool struck = false;
    };
    void update(int channel, std::uint64_t tick, bool strike);

    std::function<void(const RollNote&)> noteEnded_;
    std::uint64_t clockHz_;
    std::array<Voice, rollChannels> voices_{};
};

class PianoRoll {
public:
    static constexpr std::uint32_t linesPerBar = 64;
    static constexpr std::uint32_t linesPerBeat = 16;

    // A roll of a tune that ends at `endTick`.
    explicit PianoRoll(std::uint64_t endTick, std::uint64_t clockHz = chipMasterClockHz);

    void write(std::uint64_t tick, std::uint8_t reg, std::uint8_t value) { decoder_.write(tick, reg, value); }
    // Pattern line `line` (counted from the start of the tune) began at `tick`.
    void markLine(std::uint64_t tick, std::uint32_t line);
    // Closes every note still sounding at the end.
    void end() { decoder_.end(endTick_); }
    // An RGB PNG of the roll.
    std::vector<std::uint8_t> png() const;

private:
    void draw(const RollNote& note);
    int xOf(std::uint64_t tick) const;

    std::uint64_t endTick_;
    double pixelsPerTick_;
    int width_;
    NoteDecoder decoder_;
    // Notes by canvas row, a row made when first drawn on: 0 nothing, else 1 + colour index.
    std::vector<std::vector<std::uint8_t>> rows_;
    std::vector<std::uint8_t> columns_;   // the pattern line drawn down each column: 0 none, 1 beat, 2 bar
    double lowest_ = 48, highest_ = 84;   // the pitches drawn: at least three octaves, C3 to C6
};

// The pitch of a channel's F-number and block on the chip, in semitones (69 = A 440 Hz).
double semitoneOf(std::uint16_t fnum, std::uint8_t block, std::uint64_t clockHz = chipMasterClockHz);

}   // namespace audio

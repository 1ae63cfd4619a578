// A picture of a tune: its notes per channel over time, decoded from the register stream alone
// (a key-on edge starts a note, F-number and block give its pitch, a key-off ends it). Time runs
// across in player ticks, pitch runs up in semitones, each channel has its colour, and a bar
// line marks every 64 pattern lines.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "opl2/Registers.hpp"

namespace audio {

class PianoRoll {
public:
    static constexpr int channels = opl2::channelCount;
    static constexpr std::uint32_t linesPerBar = 64;
    static constexpr std::uint32_t linesPerBeat = 16;

    // A note as the roll decoded it: from tick `start` up to `end`, at `semitone` (69 = A 440 Hz).
    struct Note {
        std::uint64_t start;
        std::uint64_t end;
        double semitone;
        int channel;
        bool struck;   // begun by a key-on, not a pitch change in a held note
    };

    void write(std::uint64_t tick, std::uint8_t reg, std::uint8_t value);
    // Pattern line `line` (counted from the start of the tune) began at `tick`.
    void markLine(std::uint64_t tick, std::uint32_t line);
    // Closes every note still sounding at `tick`.
    void end(std::uint64_t tick);

    const std::vector<Note>& notes() const { return notes_; }
    // An RGB PNG of the roll.
    std::vector<std::uint8_t> png() const;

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

    std::array<Voice, channels> voices_{};
    std::vector<Note> notes_;
    std::vector<std::pair<std::uint64_t, std::uint32_t>> lines_;
    std::uint64_t endTick_ = 0;
};

// The pitch of a channel's F-number and block on the chip, in semitones (69 = A 440 Hz).
double semitoneOf(std::uint16_t fnum, std::uint8_t block);

}  // namespace audio

// The piano roll a run of retrace-play draws: the roll the options ask for, the chip it hears the
// notes fall silent on (run on the same writes at the same samples as the sound), and the file it
// is written to when the run ends.
#pragma once

#include <cstdint>

#include "audio/FadeWatch.hpp"
#include "audio/PianoRoll.hpp"
#include "cli/OutputFile.hpp"
#include "play/PlayOptions.hpp"

namespace play {

class RollOutput {
public:
    // A roll of a run of `ticks` ticks on a chip clocked at `clockHz`, for `file`.
    RollOutput(const PlayOptions& options, std::uint64_t ticks, std::uint64_t clockHz, cli::OutputFile& file);

    // A register write at chip sample `sample`, in player tick `tick`.
    void write(std::uint64_t sample, std::uint64_t tick, std::uint8_t reg, std::uint8_t value) {
        fades_.write(sample, reg, value);
        roll_.write(tick, reg, value);
    }
    // Tick `tick` begins at chip sample `sample`: the notes that have fallen silent by then end there.
    void tickBegins(std::uint64_t tick, std::uint64_t sample) { roll_.heard(tick, fades_.heardAt(sample)); }
    audio::PianoRoll& roll() { return roll_; }
    // Ends the notes still sounding and writes the roll's PNG.
    void finish();

private:
    audio::PianoRoll roll_;
    audio::FadeWatch fades_;
    cli::OutputFile& file_;
};

}   // namespace play

/*
 * Sets up a piano roll from the options, and when the run ends closes its notes before drawing the
 * PNG.
 */
#include "play/RollOutput.hpp"

namespace play {

RollOutput::RollOutput(const PlayOptions& options, std::uint64_t ticks, std::uint64_t clockHz, cli::OutputFile& file)
    : roll_(ticks, clockHz, true), file_(file) {
    roll_.nameChannels(options.rollNames);
    roll_.namePatterns(options.rollPatterns);
    roll_.setMetre(options.rollMetre);
    // A set value of 0 is passed on too: it means no drums.
    if (options.rollDrums) roll_.setDrumChannels(*options.rollDrums);
}

void RollOutput::finish() {
    roll_.end();
    file_.write(roll_.png());
    file_.complete();
}

}   // namespace play

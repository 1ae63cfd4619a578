// What a tune probably does not mean, found by playing its order list through once: notes left
// sounding through a pattern that never writes their channel, notes a semitone from a note held
// on another channel, and notes restarted while the one before still sounds near full level.
#pragma once

#include <string>
#include <vector>

#include "Tune.hpp"

namespace tunec {

// The parser's warnings and those of the played tune, in source order, less those the source
// marks as intended.
std::vector<Warning> checkTune(const Tune& tune);

// "file:line: warning: message [kind]"
std::string describe(const Tune& tune, const Warning& warning);

}   // namespace tunec

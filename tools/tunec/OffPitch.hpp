// Notes that sound off their written pitch: the compiled module is played by the player itself,
// tick by tick, and every note that holds more than 30 cents from the note written for a beat or
// more is reported, whatever moved it there (a pitch slide, a glide that could not arrive).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "Tune.hpp"

namespace tunec {

constexpr double offPitchCents = 30;

std::vector<Warning> offPitchWarnings(const Tune& tune, std::span<const std::uint8_t> module);

}   // namespace tunec

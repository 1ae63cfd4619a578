// The show's pace: one pass of the main loop per retrace, the player's tick on every second pass.
// Tune tempos are counted in these ticks.
#pragma once

#include <cstdint>

#include "platform/RetraceTiming.hpp"

namespace show {

constexpr std::uint8_t retracesPerPlayerTick = 2;
constexpr double playerTickRateHz = platform::retraceRateHz / retracesPerPlayerTick;   // about 35.043

}   // namespace show

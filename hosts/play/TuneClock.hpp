// Player ticks against seconds: the player ticks on every second retrace of the 70.086 Hz mode 13h
// refresh, 25,175,000 / (800 x 449) / 2, about 35.043 ticks a second.
#pragma once

#include <cmath>
#include <cstdint>

#include "common/RetraceClock.hpp"

namespace play {

constexpr std::uint64_t retracesPerTick = 2;
constexpr double tickRateHz = common::retraceRateHz / retracesPerTick;

// Without --ticks or --seconds a run stops at the first wrap of the order list, or after ten minutes.
constexpr double runCapSeconds = 600;

inline std::uint64_t ticksInSeconds(double seconds) { return static_cast<std::uint64_t>(std::llround(seconds * tickRateHz)); }
inline double secondsOfTicks(std::uint64_t ticks) { return static_cast<double>(ticks) / tickRateHz; }

}  // namespace play

// Player ticks against seconds, on the show's clock: the player ticks on every second retrace.
#pragma once

#include <cmath>
#include <cstdint>

#include "show/TickRate.hpp"

namespace play {

// Without --ticks or --seconds a run stops at the first wrap of the order list, or after ten minutes.
constexpr double runCapSeconds = 600;

inline std::uint64_t ticksInSeconds(double seconds) {
    return static_cast<std::uint64_t>(std::llround(seconds * show::playerTickRateHz));
}
inline double secondsOfTicks(std::uint64_t ticks) { return static_cast<double>(ticks) / show::playerTickRateHz; }

}   // namespace play

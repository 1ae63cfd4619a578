// The VGA mode 13h frame rate as exact integers, and positions of retraces on other clocks.
// Every host derives its time from the retrace count through these, so nothing drifts.
#pragma once

#include <cstdint>

#include "common/WideInt.hpp"

namespace common {

constexpr std::uint64_t dotClockHz = 25'175'000;
constexpr std::uint64_t dotsPerLine = 800;
constexpr std::uint64_t linesPerFrame = 449;
constexpr std::uint64_t dotsPerRetrace = dotsPerLine * linesPerFrame;   // 359200

// About 70.086 retraces a second.
constexpr double retraceRateHz = static_cast<double>(dotClockHz) / static_cast<double>(dotsPerRetrace);

// The tick of a clock running at ticksPerSecond on which retrace n falls, rounded down.
// Computed from the absolute count, never by adding a rounded period.
constexpr std::uint64_t ticksAtRetrace(std::uint64_t retrace, std::uint64_t ticksPerSecond) {
    const WideUnsigned product = static_cast<WideUnsigned>(retrace) * ticksPerSecond * dotsPerRetrace;
    return static_cast<std::uint64_t>(product / dotClockHz);
}

// The first retrace at or after the given tick: how many retraces fit in a stretch of time.
constexpr std::uint64_t retracesInTicks(std::uint64_t ticks, std::uint64_t ticksPerSecond) {
    const WideUnsigned product = static_cast<WideUnsigned>(ticks) * dotClockHz;
    const WideUnsigned divisor = static_cast<WideUnsigned>(ticksPerSecond) * dotsPerRetrace;
    return static_cast<std::uint64_t>((product + divisor - 1) / divisor);
}

static_assert(ticksAtRetrace(1007, 1000) == 14368);        // 14368/1007 ms a frame
static_assert(ticksAtRetrace(5035, 44100) == 3168144);     // 3168144/5035 samples at 44.1 kHz
static_assert(retracesInTicks(14368, 1000) == 1007);

}  // namespace common

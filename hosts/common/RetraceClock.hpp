// Positions of retraces on other clocks, from the mode 13h timing as exact integers. Every host
// derives its time from the retrace count through these, so nothing drifts.
#pragma once

#include <cstdint>
#include <string>

#include "common/WideInt.hpp"
#include "platform/RetraceTiming.hpp"

namespace common {

// The tick of a clock running at ticksPerSecond on which retrace n falls, rounded down.
// Computed from the absolute count, never by adding a rounded period.
constexpr std::uint64_t ticksAtRetrace(std::uint64_t retrace, std::uint64_t ticksPerSecond) {
    const WideUnsigned product = static_cast<WideUnsigned>(retrace) * ticksPerSecond * platform::dotsPerRetrace;
    return static_cast<std::uint64_t>(product / platform::dotClockHz);
}

// The first retrace at or after the given tick: how many retraces fit in a stretch of time.
constexpr std::uint64_t retracesInTicks(std::uint64_t ticks, std::uint64_t ticksPerSecond) {
    const WideUnsigned product = static_cast<WideUnsigned>(ticks) * platform::dotClockHz;
    const WideUnsigned divisor = static_cast<WideUnsigned>(ticksPerSecond) * platform::dotsPerRetrace;
    return static_cast<std::uint64_t>((product + divisor - 1) / divisor);
}

// The retrace's pace as the help texts state it: "25.175 MHz / (800 x 449)".
std::string retracePaceText();

static_assert(ticksAtRetrace(1007, 1000) == 14368);      // 14368/1007 ms a frame
static_assert(ticksAtRetrace(5035, 44100) == 3168144);   // 3168144/5035 samples at 44.1 kHz
static_assert(retracesInTicks(14368, 1000) == 1007);

}   // namespace common

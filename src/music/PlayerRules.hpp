// How the player times lines and reckons volumes, for the player itself and for anything that
// counts or plans as it does (the tune compiler, retrace-play's length of a tune).
#pragma once

#include <cstdint>

#include "music/ModuleFormat.hpp"
#include "music/OplRegisters.hpp"

namespace music {

// A line lasts its speed in ticks, speed 0 standing for 256. The line that breaks to the next
// pattern is counted down from the speed itself rather than from one less, so it lasts one tick
// longer, and at speed 0 a single tick.
constexpr std::uint8_t lineCountdown(std::uint8_t speed, bool breaks) {
    return breaks ? speed : static_cast<std::uint8_t>(speed - 1);
}
constexpr std::uint32_t lineTicks(std::uint8_t speed, bool breaks = false) { return lineCountdown(speed, breaks) + 1u; }
// The speed that makes a breaking line last `ticks` (1..256).
constexpr std::uint8_t breakingLineSpeed(std::uint32_t ticks) { return static_cast<std::uint8_t>(ticks - 1); }
static_assert(lineTicks(breakingLineSpeed(1), true) == 1 && lineTicks(breakingLineSpeed(256), true) == 256);
constexpr std::uint32_t longestLineTicks = lineTicks(0);
static_assert(longestLineTicks == 256 && lineTicks(255, true) == longestLineTicks);
// No pass through the order list lasts longer than every position of the longest list (its length
// is a byte) holding 64 of the longest lines; the tick after it is the one that wraps.
constexpr std::uint32_t longestOrderLength = 255;
constexpr std::uint32_t longestPassTicks = longestOrderLength * linesPerPattern * longestLineTicks + 1;

// Volumes run 0..63, 63 the loudest; the carrier's total level holds 63 minus the volume.
constexpr std::uint8_t maxVolume = 63;
constexpr std::uint8_t volumeOfLevel(std::uint8_t carrierLevel) {
    return static_cast<std::uint8_t>(maxVolume - (carrierLevel & totalLevelBits));
}
// An instrument's byte that holds its carrier's 40h-group register, and so its starting volume.
constexpr std::uint8_t carrierLevelByte = 2;

// A volume slide's parameter: below the centre it slides that many steps softer a tick, from the
// centre on (parameter - centre) steps louder. The value is what each tick takes off the volume.
constexpr std::uint8_t volumeSlideCentre = 50;
constexpr std::int8_t volumeSlideStep(std::uint8_t parameter) {
    if (parameter < volumeSlideCentre) return static_cast<std::int8_t>(parameter);
    return static_cast<std::int8_t>(static_cast<std::uint8_t>(volumeSlideCentre - parameter));
}

}   // namespace music

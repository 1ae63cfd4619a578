// Pictures out of the machine: the screen as the DAC colours it, and a small PNG encoder
// for any RGB image (screenshots, and the player's piano roll).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "common/HostMachine.hpp"

namespace common {

// A 6-bit DAC component as an 8-bit one: 0 -> 0, 63 -> 255, rounded.
constexpr std::uint8_t dacTo8Bit(std::uint8_t component) {
    constexpr int full8Bit = 0xFF;
    return static_cast<std::uint8_t>(((component & dacComponentMask) * full8Bit + dacComponentMask / 2) /
                                     dacComponentMask);
}

// The 320 x 200 visible pixels through the DAC, 3 bytes (red, green, blue) a pixel, row-major.
std::vector<std::uint8_t> screenToRgb(const platform::FrameBuffer& screen, const Dac& dac);

// An 8-bit RGB PNG (colour type 2) of width x height pixels from rgb (3 bytes a pixel, row-major).
std::vector<std::uint8_t> encodePng(int width, int height, std::span<const std::uint8_t> rgb);

}   // namespace common

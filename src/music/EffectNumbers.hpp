// The effect numbers of a pattern entry, as the module format stores them; the numbers not
// named here (4, 6, 7, 8, 9, B, E) carry a parameter and do nothing.
#pragma once

#include <cstdint>

namespace music::effect {

constexpr std::uint8_t none = 0x0;
constexpr std::uint8_t slideUp = 0x1;
constexpr std::uint8_t slideDown = 0x2;
constexpr std::uint8_t toneSlide = 0x3;
constexpr std::uint8_t toneSlideWithVolumeSlide = 0x5;
constexpr std::uint8_t volumeSlide = 0xA;
constexpr std::uint8_t setVolume = 0xC;
constexpr std::uint8_t patternBreak = 0xD;
constexpr std::uint8_t setSpeed = 0xF;

}   // namespace music::effect

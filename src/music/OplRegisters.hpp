// The OPL2 register numbers and bits the player writes.
#pragma once

#include <cstdint>

namespace music {

constexpr std::uint8_t waveformSelectRegister = 0x01;
constexpr std::uint8_t waveformSelectEnable = 0x20;
constexpr std::uint8_t noteSelectRegister = 0x08;
constexpr std::uint8_t rhythmRegister = 0xBD;

// Channel groups: register = base + channel.
constexpr std::uint8_t fnumLowBase = 0xA0;
constexpr std::uint8_t keyBlockBase = 0xB0;
constexpr std::uint8_t feedbackBase = 0xC0;

constexpr std::uint8_t keyOnBit = 0x20;
constexpr std::uint8_t blockMask = 0x07;
constexpr std::uint8_t fnumberHighMask = 0x03;

// Operator groups are addressed from a channel's modulator offset in group 20h.
constexpr std::uint8_t carrierDistance = 3;
constexpr std::uint8_t levelGroupDistance = 0x20;   // 40h group relative to 20h
constexpr std::uint8_t levelKeyScaleBits = 0xC0;
constexpr std::uint8_t totalLevelBits = 0x3F;

}  // namespace music

// The OPL2 registers and bits the player writes, as the one register map names them.
#pragma once

#include <cstdint>

#include "oplregs/RegisterMap.hpp"

namespace music {

constexpr std::uint8_t waveformSelectRegister = oplregs::waveformSelectEnable.reg;
constexpr std::uint8_t waveformSelectEnable = oplregs::waveformSelectEnable.mask();
constexpr std::uint8_t noteSelectRegister = oplregs::noteSelect.reg;
constexpr std::uint8_t rhythmRegister = oplregs::rhythmRegister;

// Channel groups: register = base + channel.
constexpr std::uint8_t fnumLowBase = oplregs::frequencyLowBase;
constexpr std::uint8_t keyBlockBase = oplregs::keyBlockBase;
constexpr std::uint8_t feedbackBase = oplregs::feedbackBase;

constexpr std::uint8_t keyOnBit = oplregs::keyOn.mask();
constexpr std::uint8_t blockMask = oplregs::block.valueMask();
constexpr std::uint8_t blockShift = oplregs::block.bit;
constexpr std::uint8_t fnumberHighMask = oplregs::fNumberHigh.valueMask();

// Operator groups are addressed from a channel's modulator register in group 20h.
constexpr std::uint8_t carrierDistance = oplregs::carrierDistance;
constexpr std::uint8_t levelGroupDistance = oplregs::operatorLevelBase - oplregs::operatorModeBase;
constexpr std::uint8_t levelKeyScaleBits = oplregs::keyScaleLevel.mask();
constexpr std::uint8_t totalLevelBits = oplregs::totalLevel.mask();

}   // namespace music

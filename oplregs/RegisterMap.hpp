// The OPL2's register interface as a program sees it: the card's ports and the pauses it needs,
// the registers, their fields as (register, bit, width), and which operators make up which channel.
// It depends on nothing, so the player, the chip emulator, the hosts, the fault handler and the
// fuzz checks all read the one map.
//
//   reg      bit 7  bit 6  bit 5  bit 4  bit 3  bit 2  bit 1  bit 0
//   01h       .      .     WSE    [------------- test -------------]   WSE: waveform select enable
//   08h      CSM    NTS     .      .      .      .      .      .       NTS: keyboard split (note select)
//   20h+op    AM    VIB    EGT    KSR   [------------ MULT ----------]
//   40h+op   [- KSL -]    [---------------- TL -------------------]
//   60h+op   [----------- AR ----------]  [---------- DR ---------]
//   80h+op   [----------- SL ----------]  [---------- RR ---------]
//   A0h+ch   [------------------ F-number bits 7..0 --------------]
//   B0h+ch    .      .     KEY   [------ BLOCK ------]  [ F 9..8 ]
//   BDh      DAM    DVB    RHY    BD     SD    TOM     TC     HH     DAM/DVB: deep tremolo/vibrato
//   C0h+ch    .      .      .      .    [------- FB -------]   CNT   CNT 1: additive, 0: FM
//   E0h+op    .      .      .      .      .      .    [-- WS --]
#pragma once

#include <array>
#include <cstdint>

namespace oplregs {

// The card: the address (and status) port, the data port one above, and the status reads it needs
// after each.
constexpr std::uint16_t addressPort = 0x388;
constexpr std::uint16_t dataPort = addressPort + 1;
constexpr int pauseAfterAddress = 6;
constexpr int pauseAfterData = 22;
// The card's crystal, which clocks the chip: a sample every 72 of its cycles.
constexpr std::uint32_t cardClockHz = 3'579'545;

constexpr int channelCount = 9;
constexpr int operatorCount = 18;
constexpr std::uint16_t allChannels = (1u << channelCount) - 1;   // a bit a channel

// Single registers.
constexpr std::uint8_t testRegister = 0x01;
constexpr std::uint8_t keyboardSplitRegister = 0x08;
constexpr std::uint8_t rhythmRegister = 0xBD;
// Operator groups: register = base + operator offset.
constexpr std::uint8_t operatorModeBase = 0x20;
constexpr std::uint8_t operatorLevelBase = 0x40;
constexpr std::uint8_t attackDecayBase = 0x60;
constexpr std::uint8_t sustainReleaseBase = 0x80;
constexpr std::uint8_t waveSelectBase = 0xE0;
// Channel groups: register = base + channel.
constexpr std::uint8_t frequencyLowBase = 0xA0;
constexpr std::uint8_t keyBlockBase = 0xB0;
constexpr std::uint8_t feedbackBase = 0xC0;
// The last register there is; everything from operatorModeBase up to it is the sound's state.
constexpr std::uint8_t lastRegister = 0xF5;

// A field of a register: `width` bits from `bit` up.
struct Field {
    std::uint8_t reg;
    std::uint8_t bit;
    std::uint8_t width;
    constexpr std::uint8_t valueMask() const { return static_cast<std::uint8_t>((1u << width) - 1u); }
    constexpr std::uint8_t mask() const { return static_cast<std::uint8_t>(valueMask() << bit); }
    constexpr int of(std::uint8_t byte) const { return (byte >> bit) & valueMask(); }
};

constexpr Field waveformSelectEnable{testRegister, 5, 1};
constexpr Field noteSelect{keyboardSplitRegister, 6, 1};
constexpr Field deepTremolo{rhythmRegister, 7, 1};
constexpr Field deepVibrato{rhythmRegister, 6, 1};
constexpr Field rhythmMode{rhythmRegister, 5, 1};
constexpr Field rhythmKeys{rhythmRegister, 0, 5};   // BD SD TOM TC HH, bit 4 to bit 0

constexpr Field tremolo{operatorModeBase, 7, 1};
constexpr Field vibrato{operatorModeBase, 6, 1};
constexpr Field sustained{operatorModeBase, 5, 1};
constexpr Field keyScaleRate{operatorModeBase, 4, 1};
constexpr Field multiplier{operatorModeBase, 0, 4};
constexpr Field keyScaleLevel{operatorLevelBase, 6, 2};
constexpr Field totalLevel{operatorLevelBase, 0, 6};
constexpr Field attackRate{attackDecayBase, 4, 4};
constexpr Field decayRate{attackDecayBase, 0, 4};
constexpr Field sustainLevel{sustainReleaseBase, 4, 4};
constexpr Field releaseRate{sustainReleaseBase, 0, 4};
constexpr Field waveform{waveSelectBase, 0, 2};

constexpr Field fNumberLow{frequencyLowBase, 0, 8};
constexpr Field keyOn{keyBlockBase, 5, 1};
constexpr Field block{keyBlockBase, 2, 3};
constexpr Field fNumberHigh{keyBlockBase, 0, 2};
constexpr Field feedback{feedbackBase, 1, 3};
constexpr Field additive{feedbackBase, 0, 1};

// Operator offsets (added to an operator group's base): channel c's modulator, and its carrier
// three above. The offsets 06h, 07h, 0Eh and 0Fh have no operator.
constexpr std::array<std::uint8_t, channelCount> modulatorOffsets{0x00, 0x01, 0x02, 0x08, 0x09, 0x0A, 0x10, 0x11, 0x12};
constexpr std::uint8_t carrierDistance = 3;
constexpr int highestOperatorOffset = 0x15;

constexpr bool isOperatorOffset(int offset) {
    return offset >= 0 && offset <= highestOperatorOffset && (offset & 7) < 6;
}

// Whether `reg` is a register the sound depends on: every register of the chip but the timers (02h..04h)
// and the unused numbers.
constexpr bool isSoundRegister(std::uint8_t reg) {
    if (reg == testRegister || reg == keyboardSplitRegister || reg == rhythmRegister) return true;
    for (std::uint8_t base :
         {operatorModeBase, operatorLevelBase, attackDecayBase, sustainReleaseBase, waveSelectBase}) {
        if (reg >= base && reg <= base + highestOperatorOffset) return isOperatorOffset(reg - base);
    }
    for (std::uint8_t base : {frequencyLowBase, keyBlockBase, feedbackBase}) {
        if (reg >= base && reg < base + channelCount) return true;
    }
    return false;
}

}   // namespace oplregs

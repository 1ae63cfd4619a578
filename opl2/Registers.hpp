// The chip's register file: the 256 bytes the host writes, and accessors named after the fields they hold.
// Depends on nothing but the standard library; the engine reads every setting through these accessors.
#pragma once

#include <array>
#include <cstdint>

#include "oplregs/RegisterMap.hpp"

namespace opl2 {

constexpr int channelCount = oplregs::channelCount;
constexpr int operatorCount = oplregs::operatorCount;
constexpr int operatorsPerGroup = 6;     // an operator register group spans offsets 00h..05h, 08h..0Dh, 10h..15h
constexpr int operatorGroupStride = 8;   // offsets 06h, 07h, 0Eh, 0Fh hold no operator

// Operators are numbered in the chip's own processing order, which is also the order of their register offsets:
//   operator  0  1  2  3  4  5 |  6  7  8  9 10 11 | 12 13 14 15 16 17
//   offset   00 01 02 03 04 05 | 08 09 0A 0B 0C 0D | 10 11 12 13 14 15
//   role     M0 M1 M2 C0 C1 C2 | M3 M4 M5 C3 C4 C5 | M6 M7 M8 C6 C7 C8     (M modulator, C carrier)
constexpr int modulatorOf(int channel) { return channel / 3 * operatorsPerGroup + channel % 3; }
constexpr int carrierOf(int channel) { return modulatorOf(channel) + 3; }
constexpr int operatorOffset(int op) { return op / operatorsPerGroup * operatorGroupStride + op % operatorsPerGroup; }
// The operator a register offset (low 5 bits of an operator register number) selects, or -1 for none.
constexpr int operatorAtOffset(int offset) {
    const int inGroup = offset % operatorGroupStride;
    const int group = offset / operatorGroupStride;
    return inGroup < operatorsPerGroup && group < 3 ? group * operatorsPerGroup + inGroup : -1;
}
static_assert(operatorOffset(carrierOf(8)) == 0x15 && operatorAtOffset(0x15) == carrierOf(8));
static_assert(operatorAtOffset(0x06) == -1 && operatorAtOffset(0x18) == -1);

// The registers and their fields are the map's (oplregs/RegisterMap.hpp); these accessors read them
// from the register file by operator number and channel.
class Registers {
public:
    static constexpr std::uint8_t test = oplregs::testRegister;
    static constexpr std::uint8_t keyboardSplit = oplregs::keyboardSplitRegister;
    static constexpr std::uint8_t operatorMode = oplregs::operatorModeBase;
    static constexpr std::uint8_t operatorLevel = oplregs::operatorLevelBase;
    static constexpr std::uint8_t attackDecay = oplregs::attackDecayBase;
    static constexpr std::uint8_t sustainRelease = oplregs::sustainReleaseBase;
    static constexpr std::uint8_t frequencyLow = oplregs::frequencyLowBase;
    static constexpr std::uint8_t keyBlockFrequency = oplregs::keyBlockBase;
    static constexpr std::uint8_t rhythm = oplregs::rhythmRegister;
    static constexpr std::uint8_t feedbackConnection = oplregs::feedbackBase;
    static constexpr std::uint8_t waveSelect = oplregs::waveSelectBase;

    static constexpr std::uint8_t waveformSelectBit = oplregs::waveformSelectEnable.mask();
    static constexpr std::uint8_t deepVibratoBit = oplregs::deepVibrato.mask();
    static constexpr std::uint8_t rhythmModeBit = oplregs::rhythmMode.mask();

    void clear() { bytes_.fill(0); }
    std::uint8_t byte(int reg) const { return bytes_[static_cast<std::size_t>(reg)]; }
    void store(std::uint8_t reg, std::uint8_t value) { bytes_[reg] = value; }

    // Global fields.
    bool waveformSelectEnabled() const { return global(oplregs::waveformSelectEnable) != 0; }
    bool noteSelect() const { return global(oplregs::noteSelect) != 0; }
    bool deepTremolo() const { return global(oplregs::deepTremolo) != 0; }
    bool deepVibrato() const { return global(oplregs::deepVibrato) != 0; }
    bool rhythmMode() const { return global(oplregs::rhythmMode) != 0; }
    std::uint8_t rhythmKeys() const {
        return static_cast<std::uint8_t>(global(oplregs::rhythmKeys));
    }   // BD SD TOM TC HH, bit 4 to bit 0

    // Operator fields; `op` is an operator number 0..17 as above.
    bool tremoloOn(int op) const { return ofOperator(oplregs::tremolo, op) != 0; }
    bool vibratoOn(int op) const { return ofOperator(oplregs::vibrato, op) != 0; }
    bool sustained(int op) const { return ofOperator(oplregs::sustained, op) != 0; }
    bool keyScaleRateOn(int op) const { return ofOperator(oplregs::keyScaleRate, op) != 0; }
    int multiplier(int op) const { return ofOperator(oplregs::multiplier, op); }
    int keyScaleLevel(int op) const { return ofOperator(oplregs::keyScaleLevel, op); }
    int totalLevel(int op) const { return ofOperator(oplregs::totalLevel, op); }
    int attackRate(int op) const { return ofOperator(oplregs::attackRate, op); }
    int decayRate(int op) const { return ofOperator(oplregs::decayRate, op); }
    int sustainLevel(int op) const { return ofOperator(oplregs::sustainLevel, op); }
    int releaseRate(int op) const { return ofOperator(oplregs::releaseRate, op); }
    int waveform(int op) const { return ofOperator(oplregs::waveform, op); }

    // Channel fields.
    int fNumber(int channel) const {
        return ofChannel(oplregs::fNumberHigh, channel) << 8 | ofChannel(oplregs::fNumberLow, channel);
    }
    int block(int channel) const { return ofChannel(oplregs::block, channel); }
    bool keyOn(int channel) const { return ofChannel(oplregs::keyOn, channel) != 0; }
    int feedback(int channel) const { return ofChannel(oplregs::feedback, channel); }
    bool additive(int channel) const { return ofChannel(oplregs::additive, channel) != 0; }

private:
    std::uint8_t operatorByte(std::uint8_t base, int op) const { return byte(base + operatorOffset(op)); }
    int global(oplregs::Field field) const { return field.of(bytes_[field.reg]); }
    int ofOperator(oplregs::Field field, int op) const { return field.of(operatorByte(field.reg, op)); }
    int ofChannel(oplregs::Field field, int channel) const { return field.of(byte(field.reg + channel)); }

    std::array<std::uint8_t, 256> bytes_{};
};

}   // namespace opl2

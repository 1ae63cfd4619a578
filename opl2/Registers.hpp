// The chip's register file: the 256 bytes the host writes, and accessors named after the fields they hold.
// Depends on nothing but the standard library; the engine reads every setting through these accessors.
#pragma once

#include <array>
#include <cstdint>

namespace opl2 {

constexpr int channelCount = 9;
constexpr int operatorCount = 2 * channelCount;
constexpr int operatorsPerGroup = 6;        // an operator register group spans offsets 00h..05h, 08h..0Dh, 10h..15h
constexpr int operatorGroupStride = 8;      // offsets 06h, 07h, 0Eh, 0Fh hold no operator

// Operators are numbered in the chip's own processing order, which is also the order of their register offsets:
//   operator  0  1  2  3  4  5 |  6  7  8  9 10 11 | 12 13 14 15 16 17
//   offset   00 01 02 03 04 05 | 08 09 0A 0B 0C 0D | 10 11 12 13 14 15
//   role     M0 M1 M2 C0 C1 C2 | M3 M4 M5 C3 C4 C5 | M6 M7 M8 C6 C7 C8     (M modulator, C carrier)
constexpr int modulatorOf(int channel) { return channel / 3 * operatorsPerGroup + channel % 3; }
constexpr int carrierOf(int channel) { return modulatorOf(channel) + 3; }
constexpr int operatorOffset(int op) {
    return op / operatorsPerGroup * operatorGroupStride + op % operatorsPerGroup;
}
// The operator a register offset (low 5 bits of an operator register number) selects, or -1 for none.
constexpr int operatorAtOffset(int offset) {
    const int inGroup = offset % operatorGroupStride;
    const int group = offset / operatorGroupStride;
    return inGroup < operatorsPerGroup && group < 3 ? group * operatorsPerGroup + inGroup : -1;
}
static_assert(operatorOffset(carrierOf(8)) == 0x15 && operatorAtOffset(0x15) == carrierOf(8));
static_assert(operatorAtOffset(0x06) == -1 && operatorAtOffset(0x18) == -1);

// Register map (h = hexadecimal; "op" = operator offset 00h..15h, "ch" = channel 0..8):
//
//            bit 7    6      5      4      3      2      1      0
//   01h       .      .     WSE     .      .      .      .      .      WSE: waveform select enable (others: test)
//   08h      CSM    NTS     .      .      .      .      .      .      NTS: F-number bit 8 (1) or 9 (0) for KSR
//   20h+op    AM    VIB    EGT    KSR   [--------- MULT ---------]    EGT 1: sustained, 0: percussive
//   40h+op   [-- KSL --]   [---------------- TL ------------------]   TL in 0.75 dB steps
//   60h+op   [----------- AR ----------]  [---------- DR ---------]
//   80h+op   [----------- SL ----------]  [---------- RR ---------]
//   A0h+ch   [------------------ F-number bits 7..0 --------------]
//   B0h+ch    .      .     KEY   [------ BLOCK ------]  [ F 9..8 ]
//   BDh      DAM    DVB    RHY    BD     SD    TOM     TC     HH     DAM/DVB: deep tremolo/vibrato
//   C0h+ch    .      .      .      .    [------- FB -------]   CNT   CNT 1: additive, 0: FM
//   E0h+op    .      .      .      .      .      .    [-- WS --]     stored only while WSE is set
class Registers {
public:
    static constexpr std::uint8_t test = 0x01;
    static constexpr std::uint8_t keyboardSplit = 0x08;
    static constexpr std::uint8_t operatorMode = 0x20;
    static constexpr std::uint8_t operatorLevel = 0x40;
    static constexpr std::uint8_t attackDecay = 0x60;
    static constexpr std::uint8_t sustainRelease = 0x80;
    static constexpr std::uint8_t frequencyLow = 0xA0;
    static constexpr std::uint8_t keyBlockFrequency = 0xB0;
    static constexpr std::uint8_t rhythm = 0xBD;
    static constexpr std::uint8_t feedbackConnection = 0xC0;
    static constexpr std::uint8_t waveSelect = 0xE0;

    static constexpr std::uint8_t waveformSelectBit = 0x20;   // in 01h
    static constexpr std::uint8_t deepVibratoBit = 0x40;      // in BDh
    static constexpr std::uint8_t rhythmModeBit = 0x20;       // in BDh

    void clear() { bytes_.fill(0); }
    std::uint8_t byte(int reg) const { return bytes_[static_cast<std::size_t>(reg)]; }
    void store(std::uint8_t reg, std::uint8_t value) { bytes_[reg] = value; }

    // Global fields.
    bool waveformSelectEnabled() const { return (bytes_[test] & waveformSelectBit) != 0; }
    bool noteSelect() const { return (bytes_[keyboardSplit] & 0x40) != 0; }
    bool deepTremolo() const { return (bytes_[rhythm] & 0x80) != 0; }
    bool deepVibrato() const { return (bytes_[rhythm] & deepVibratoBit) != 0; }
    bool rhythmMode() const { return (bytes_[rhythm] & rhythmModeBit) != 0; }
    std::uint8_t rhythmKeys() const { return bytes_[rhythm] & 0x1F; }   // BD SD TOM TC HH, bit 4 to bit 0

    // Operator fields; `op` is an operator number 0..17 as above.
    bool tremoloOn(int op) const { return (operatorByte(operatorMode, op) & 0x80) != 0; }
    bool vibratoOn(int op) const { return (operatorByte(operatorMode, op) & 0x40) != 0; }
    bool sustained(int op) const { return (operatorByte(operatorMode, op) & 0x20) != 0; }
    bool keyScaleRateOn(int op) const { return (operatorByte(operatorMode, op) & 0x10) != 0; }
    int multiplier(int op) const { return operatorByte(operatorMode, op) & 0x0F; }
    int keyScaleLevel(int op) const { return operatorByte(operatorLevel, op) >> 6; }
    int totalLevel(int op) const { return operatorByte(operatorLevel, op) & 0x3F; }
    int attackRate(int op) const { return operatorByte(attackDecay, op) >> 4; }
    int decayRate(int op) const { return operatorByte(attackDecay, op) & 0x0F; }
    int sustainLevel(int op) const { return operatorByte(sustainRelease, op) >> 4; }
    int releaseRate(int op) const { return operatorByte(sustainRelease, op) & 0x0F; }
    int waveform(int op) const { return operatorByte(waveSelect, op) & 0x03; }

    // Channel fields.
    int fNumber(int channel) const {
        return (byte(keyBlockFrequency + channel) & 0x03) << 8 | byte(frequencyLow + channel);
    }
    int block(int channel) const { return (byte(keyBlockFrequency + channel) >> 2) & 0x07; }
    bool keyOn(int channel) const { return (byte(keyBlockFrequency + channel) & 0x20) != 0; }
    int feedback(int channel) const { return (byte(feedbackConnection + channel) >> 1) & 0x07; }
    bool additive(int channel) const { return (byte(feedbackConnection + channel) & 0x01) != 0; }

private:
    std::uint8_t operatorByte(std::uint8_t base, int op) const { return byte(base + operatorOffset(op)); }

    std::array<std::uint8_t, 256> bytes_{};
};

}  // namespace opl2

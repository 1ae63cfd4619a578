// Notes, instruments and the linear pitch scale: one channel entry turned into chip writes.
#include "music/EffectNumbers.hpp"
#include "music/ModuleFormat.hpp"
#include "music/OplRegisters.hpp"
#include "music/Player.hpp"
#include "music/PlayerRules.hpp"

namespace music {

namespace {

bool isScaleNote(std::uint8_t note) { return note >= 1 && note <= noteTable.size(); }
std::uint8_t octaveOf(std::uint8_t noteByte) { return (noteByte >> octaveShift) & blockMask; }

// Register bytes of an instrument, in the order they are written: modulator then carrier for the
// groups 20h, 40h, 60h, 80h and E0h. The carrier's 40h byte (carrierLevelByte) is also the starting carrierLevel.
struct OperatorWrite {
    std::uint8_t registerDistance;   // from the channel's modulator offset
    std::uint8_t instrumentByte;
};
constexpr std::array<OperatorWrite, 10> operatorWrites{{
    {0x00, 1},
    {0x03, 0},
    {0x20, 3},
    {0x23, 2},
    {0x40, 5},
    {0x43, 4},
    {0x60, 7},
    {0x63, 6},
    {0xC0, 10},
    {0xC3, 9},
}};
constexpr std::uint8_t feedbackByte = 8;

}   // namespace

std::uint16_t getPitch(const ChannelState& state) {
    const auto fnumber = static_cast<std::uint16_t>(state.fnumLow + 256 * (state.keyBlock & fnumberHighMask));
    const std::uint16_t block = (state.keyBlock >> 2) & blockMask;
    return static_cast<std::uint16_t>(block * pitchStepsPerBlock + fnumber - lowestFnumber);
}

void setPitch(ChannelState& state, std::uint8_t channel, std::uint16_t pitch, platform::Platform& platform) {
    // The scale covers 0..2751. Anything outside it (a slide past either end, or a start from a
    // channel that never played, whose F-number 0 reads back as a pitch below 0) is clamped to the
    // nearest end, with the pitch read as signed: a block beyond 7 would otherwise spill into the
    // key-on bit. Slides move at most 128 steps a tick, so the two ends never get confused.
    const std::int16_t signedPitch = static_cast<std::int16_t>(pitch);
    const std::uint16_t onScale =
        signedPitch < 0 ? 0 : (signedPitch > highestPitch ? highestPitch : static_cast<std::uint16_t>(signedPitch));
    const std::uint16_t block = onScale / pitchStepsPerBlock;
    const std::uint16_t fnumber = onScale % pitchStepsPerBlock + lowestFnumber;
    state.keyBlock = static_cast<std::uint8_t>((state.keyBlock & ~(blockMask << 2 | fnumberHighMask)) | (block << 2) |
                                               (fnumber >> 8));
    oplWrite(platform, keyBlockBase + channel, state.keyBlock);
    state.fnumLow = static_cast<std::uint8_t>(fnumber);
    oplWrite(platform, fnumLowBase + channel, state.fnumLow);
}

void loadInstrument(PlayerState& player, std::uint8_t channel, std::uint8_t instrument, platform::Platform& platform) {
    if (instrument < 1 || instrument > instrumentCount) return;
    const std::uint16_t at = player.instrumentTable[instrument - 1];
    // Undefined here means nothing is loaded: the note plays with the channel's previous settings.
    if (at == 0 || !fits(player.module, at, instrumentBytes)) return;
    const std::uint8_t* bytes = player.module.bytes + at;
    player.channels[channel].carrierLevel = bytes[carrierLevelByte];
    const std::uint8_t modulator = operatorOffsets[channel];
    for (const OperatorWrite& write : operatorWrites) {
        oplWrite(platform, static_cast<std::uint8_t>(modulator + write.registerDistance), bytes[write.instrumentByte]);
    }
    oplWrite(platform, feedbackBase + channel, bytes[feedbackByte]);
}

PatternBreak playNote(PlayerState& player, std::uint8_t channel, std::uint8_t note, std::uint8_t instrumentEffect,
                      std::uint8_t parameter, platform::Platform& platform) {
    ChannelState& state = player.channels[channel];
    const std::uint8_t effect = effectOf(instrumentEffect);
    if (note == 0) return applyEffect(player, channel, effect, parameter, platform);

    const std::uint8_t semitone = note & noteMask;
    if (effect == effect::toneSlide) {
        // A note with a tone slide is the slide's target; it is not played.
        if (!isScaleNote(semitone)) return {};
        state.toneSlideTarget =
            static_cast<std::uint16_t>(octaveOf(note) * pitchStepsPerBlock + noteTable[semitone - 1] - lowestFnumber);
        state.toneSlideActive = 1;
        if (parameter != 0) state.toneSlideSpeed = static_cast<std::int8_t>(parameter);
        return {};
    }

    state.keyBlock &= static_cast<std::uint8_t>(~keyOnBit);
    oplWrite(platform, keyBlockBase + channel, state.keyBlock);
    const std::uint8_t instrument = instrumentOf(note, instrumentEffect);
    if (instrument != 0) loadInstrument(player, channel, instrument, platform);

    // Key-off (15) and the unused values 0, 13 and 14 leave the channel released.
    if (isScaleNote(semitone)) {
        const std::uint16_t fnumber = noteTable[semitone - 1];
        state.fnumLow = static_cast<std::uint8_t>(fnumber);
        state.keyBlock = static_cast<std::uint8_t>(keyOnBit | (octaveOf(note) << 2) | (fnumber >> 8));
        oplWrite(platform, fnumLowBase + channel, state.fnumLow);
        oplWrite(platform, keyBlockBase + channel, state.keyBlock);
    }
    return applyEffect(player, channel, effect, parameter, platform);
}

}   // namespace music

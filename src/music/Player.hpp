// The module player's operations: start a module, advance it one tick, the note, pitch and effect
// steps a tick is made of, and the chip access they use.
//
// No module, whatever its bytes, makes the player read outside it or write outside its own state.
// What the format leaves open is decided once each:
//   - a header, description, instrument list, order list or offset table running past the end,
//     and an order length of 0: refused at start (readModuleLayout);
//   - instrument numbers above 31 in the list: skipped (readModuleLayout);
//   - pattern numbers above 31: an empty pattern (patternOffset);
//   - jump targets at or beyond the order length: play goes on at position 0 (locatePattern);
//   - jump markers that never reach a pattern: that position plays as an empty pattern (locatePattern);
//   - a stored line or entry running past the end: the pattern has no further events (playerTick);
//   - channels above 8: the entry is skipped, its effect included (playerTick);
//   - pitches outside 0..2751: clamped to the ends of the scale (setPitch).
#pragma once

#include <array>
#include <cstdint>

#include "music/PlayerState.hpp"
#include "oplregs/RegisterMap.hpp"
#include "platform/Platform.hpp"

namespace music {

// What startModule calls between its steps so that the screen keeps moving.
class DisplayYield {
public:
    virtual void yieldFrame() = 0;   // waitRetrace, then frameUpdate
protected:
    ~DisplayYield() = default;
};

// F-numbers of the notes 1..12 (C sharp up to the C above B); entry 0 is note 1.
constexpr std::array<std::uint16_t, 12> noteTable{363, 385, 408, 432, 458, 485, 514, 544, 577, 611, 647, 686};

// Each channel's modulator register in group 20h; its carrier is 3 above.
constexpr std::array<std::uint8_t, channelCount> operatorOffsets = [] {
    std::array<std::uint8_t, channelCount> registers{};
    for (std::size_t c = 0; c < registers.size(); ++c) {
        registers[c] = static_cast<std::uint8_t>(oplregs::operatorModeBase + oplregs::modulatorOffsets[c]);
    }
    return registers;
}();

// The linear pitch scale: 344 steps per octave, F-numbers 342..685 within each block.
constexpr std::uint16_t pitchStepsPerBlock = 344;
constexpr std::uint16_t lowestFnumber = 342;
constexpr std::uint16_t highestPitch = 8 * pitchStepsPerBlock - 1;   // block 7, F-number 685

// What a channel entry tells the sequencer: go on with the line, or break to a line of the next pattern.
struct PatternBreak {
    bool requested = false;
    std::uint8_t line = 0;
};

// What a tick did to the play position, for a host that follows the tune.
struct TickReport {
    bool linePlayed = false;   // the countdown had run out and line `line` was played
    std::uint8_t line = 0;
    std::uint16_t orderPosition = 0;   // the order position line `line` was played from
    bool patternChanged = false;       // play went on to an order position: after line 63, or on a break
    // The position gone on to is the one left or an earlier one: the end of the order list, or a
    // jump or break backwards.
    bool orderWrapped = false;
};

void oplWrite(platform::Platform& platform, std::uint8_t reg, std::uint8_t value);
void silenceOpl(platform::Platform& platform);

bool startModule(PlayerState& player, RadModule module, platform::Platform& platform, DisplayYield& display);
TickReport playerTick(PlayerState& player, platform::Platform& platform);
bool nextPattern(PlayerState& player);

// Per-channel steps; `channel` is 0..8 (the sequencer drops entries for other channels).
PatternBreak playNote(PlayerState& player, std::uint8_t channel, std::uint8_t note, std::uint8_t instrumentEffect,
                      std::uint8_t parameter, platform::Platform& platform);
void loadInstrument(PlayerState& player, std::uint8_t channel, std::uint8_t instrument, platform::Platform& platform);
std::uint16_t getPitch(const ChannelState& state);
void setPitch(ChannelState& state, std::uint8_t channel, std::uint16_t pitch, platform::Platform& platform);

PatternBreak applyEffect(PlayerState& player, std::uint8_t channel, std::uint8_t effect, std::uint8_t parameter,
                         platform::Platform& platform);
void updateEffects(PlayerState& player, platform::Platform& platform);
void setVolume(ChannelState& state, std::uint8_t channel, std::uint8_t volume, platform::Platform& platform);

}   // namespace music

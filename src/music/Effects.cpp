// Effects: what an entry's effect does when it is played, and the slides that run on every tick of its line.
#include "music/EffectNumbers.hpp"
#include "music/ModuleFormat.hpp"
#include "music/OplRegisters.hpp"
#include "music/Player.hpp"
#include "music/PlayerRules.hpp"

namespace music {

namespace {

// Converts the stored level back to a volume, takes the slide off and holds the result between 0
// and maxVolume before narrowing, so a slide past either end stays there instead of wrapping.
void slideVolume(ChannelState& state, std::uint8_t channel, platform::Platform& platform) {
    const int slid = volumeOfLevel(state.carrierLevel) - state.volumeSlide;   // positive slides are softer
    const int volume = slid > maxVolume ? maxVolume : (slid < 0 ? 0 : slid);
    setVolume(state, channel, static_cast<std::uint8_t>(volume), platform);
}

// Moves the pitch one step towards the target. With target 105, speed 3 and pitch 100, the first
// call gives 103; the next reaches 106, which counts as arrival and is set back to 105.
void slideTone(ChannelState& state, std::uint8_t channel, platform::Platform& platform) {
    // Worked in plain integers so that a step past the target (or below 0) counts as arriving;
    // a negative speed moves away from the target, and setPitch keeps that on the scale.
    const std::int32_t target = state.toneSlideTarget;
    std::int32_t pitch = getPitch(state);
    bool arrived = pitch == target;
    if (pitch > target) {
        pitch -= state.toneSlideSpeed;
        arrived = pitch <= target;
    } else if (pitch < target) {
        pitch += state.toneSlideSpeed;
        arrived = pitch >= target;
    }
    // Arrival ends the slide but leaves toneSlideSpeed alone, so a later tone slide with parameter
    // 0 can reuse it.
    if (arrived) {
        pitch = target;
        state.toneSlideActive = 0;
    }
    setPitch(state, channel, static_cast<std::uint16_t>(pitch), platform);
}

}   // namespace

void setVolume(ChannelState& state, std::uint8_t channel, std::uint8_t volume, platform::Platform& platform) {
    // Without this limit the subtraction below could go negative and spill into the key-scale bits
    // that share the byte.
    if (volume > maxVolume) volume = maxVolume;
    state.carrierLevel = static_cast<std::uint8_t>((state.carrierLevel & levelKeyScaleBits) | (maxVolume - volume));
    oplWrite(platform, static_cast<std::uint8_t>(operatorOffsets[channel] + levelGroupDistance + carrierDistance),
             state.carrierLevel);
}

// Volume and speed change at once; the slide effects only set fields that updateEffects works
// from. The result is a default PatternBreak unless a valid break is met.
PatternBreak applyEffect(PlayerState& player, std::uint8_t channel, std::uint8_t effect, std::uint8_t parameter,
                         platform::Platform& platform) {
    ChannelState& state = player.channels[channel];
    switch (effect) {
    case effect::slideUp: state.pitchSlide = static_cast<std::int8_t>(parameter); break;
    case effect::slideDown:
        // Negates in eight bits: parameter 3 becomes FDh, stored as -3.
        state.pitchSlide = static_cast<std::int8_t>(static_cast<std::uint8_t>(0 - parameter));
        break;
    case effect::toneSlide:
        if (parameter != 0) state.toneSlideSpeed = static_cast<std::int8_t>(parameter);
        state.toneSlideActive = 1;
        break;
    case effect::toneSlideWithVolumeSlide:
        // The parameter belongs to the volume slide here, so the tone slide runs at the speed set
        // earlier.
        state.volumeSlide = volumeSlideStep(parameter);
        state.toneSlideActive = 1;
        break;
    case effect::volumeSlide: state.volumeSlide = volumeSlideStep(parameter); break;
    case effect::setVolume: setVolume(state, channel, parameter, platform); break;
    case effect::patternBreak:
        if (parameter < linesPerPattern) return {true, parameter};
        break;
    case effect::setSpeed: player.speed = parameter; break;
    default: break;   // 0, 4, 6, 7, 8, 9, B and E do nothing
    }
    return {};
}

// The pitch slide comes first, so a tone slide on the same channel starts from the pitch it has
// just left.
void updateEffects(PlayerState& player, platform::Platform& platform) {
    for (std::uint8_t channel = 0; channel < channelCount; ++channel) {
        ChannelState& state = player.channels[channel];
        if (state.pitchSlide != 0) {
            setPitch(state, channel, static_cast<std::uint16_t>(getPitch(state) + state.pitchSlide), platform);
        }
        if (state.volumeSlide != 0) slideVolume(state, channel, platform);
        if (state.toneSlideActive != 0) slideTone(state, channel, platform);
    }
}

}   // namespace music

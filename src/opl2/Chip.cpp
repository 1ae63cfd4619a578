// The chip's per-sample work (envelope, phase, waveform, mix) and how register writes reach it.
#include "opl2/Chip.hpp"

#include <algorithm>
#include <bit>

namespace opl2 {

namespace {

// Each group of operators covers three channels, with the modulators first and the carriers after
// them. With six to a group, operator 13 gives 13 / 6 * 3 + 13 % 3 = 7, and operator 16 gives 7 as
// well.
constexpr int channelOfOperator(int op) { return op / operatorsPerGroup * 3 + op % 3; }
static_assert(channelOfOperator(modulatorOf(7)) == 7 && channelOfOperator(carrierOf(7)) == 7);

constexpr int stageIndex(EnvelopeStage stage) { return static_cast<int>(stage); }

constexpr int noiseBits = 23;
constexpr int noiseTap = 14;                 // new top bit = bit 0 XOR bit 14
// Step k (from 0) needs bits k and k + 14 of the present value, and bit 22 is the highest, so 9
// steps can be taken before a feedback bit would depend on a freshly made one.
constexpr int noiseBatch = noiseBits - noiseTap;   // steps whose feedback bits are all already present
constexpr int slotsPerSample = operatorCount;      // the noise register advances once per slot

// Rhythm voices (channels 6..8 in rhythm mode) and the operators that play them.
constexpr int bassDrumChannel = 6;
constexpr int hiHat = modulatorOf(7);
constexpr int snareDrum = carrierOf(7);
constexpr int tomTom = modulatorOf(8);
constexpr int topCymbal = carrierOf(8);
// Both slot numbers must stay in ascending order, because rhythmChannels advances the noise by
// their differences: 13, then 3, then the remaining 2.
constexpr int hiHatSlot = 13;                // where in the sample's 18 slots the hi-hat and snare read the noise
constexpr int snareSlot = 16;
constexpr std::uint8_t rhythmKeyBassDrum = 0x10, rhythmKeySnare = 0x08, rhythmKeyTom = 0x04,
                       rhythmKeyCymbal = 0x02, rhythmKeyHiHat = 0x01;
constexpr int firstRhythmOperator = modulatorOf(bassDrumChannel);

constexpr int envelopeTickBit = 1;           // odd samples are envelope counter ticks
constexpr int envelopeCounterMask = 0x1FFF;  // the step schedule looks at 13 counter bits

struct EnvelopeResult {
    int attenuation;   // for this sample's output: the level before this sample's step
    int mixMask;       // 0 once the envelope has gone silent: the operator then leaves the mix
    bool keyOnEvent;
};

// One sample of an operator's envelope: the attenuation to use now, then the level step and stage change.
inline EnvelopeResult stepEnvelope(Operator& op, const std::uint8_t* steps, int tremolo) {
    const int level = op.level;
    // The sum is taken from the level on entry and capped at maxLevel, so operatorOutput receives
    // no attenuation above that limit.
    const int attenuation = std::min(level + op.attenuationBase + (tremolo & op.tremoloMask), maxLevel);
    EnvelopeResult result{attenuation, -1, false};
    const bool keyed = op.key != 0;
    const EnvelopeStage stage = op.stage;
    if (stage == EnvelopeStage::attack) {
        if (level == 0) {
            // Reaching full volume costs a sample: the level stays at 0 here and the first decay
            // step comes on the next call.
            op.stage = EnvelopeStage::decay;
        } else if (keyed) {
            const int code = steps[op.stageRate[stageIndex(EnvelopeStage::attack)]];
            // ~level is -(level + 1), so the rise slows as it nears 0. From level 100, code 1 adds
            // -101 >> 3 = -13 and gives 87. Code 0 must be skipped, since the shift by 4 would
            // still move the level.
            if (code != 0) op.level = static_cast<std::uint16_t>(level + (~level >> (4 - code)));
        }
    } else if (stage == EnvelopeStage::release && keyed) {
        // A key-on is only seen from release: a key-off and key-on in the same sample never retrigger.
        result.keyOnEvent = true;
        // This sample still sounds at the old attenuation. The next one finds level 0 in attack
        // and moves on to decay.
        if (op.instantAttack) op.level = 0;
        op.stage = EnvelopeStage::attack;
    } else {
        // The band is compared for equality, 16 levels at a time: band 3 matches levels 48 to 63.
        // The sample that enters sustain takes no level step.
        if (stage == EnvelopeStage::decay && (level >> 4) == op.sustainBand) {
            op.stage = EnvelopeStage::sustain;
            if (level >= silentLevel) {
                op.level = maxLevel;
                result.mixMask = 0;
            }
        } else if (level >= silentLevel) {
            op.level = maxLevel;
            result.mixMask = 0;
        } else {
            const int code = steps[op.stageRate[stageIndex(stage)]];
            // Codes 0, 1, 2 and 3 add 0, 1, 2 and 4 to the level, so code 0 needs no special case
            // here, unlike in attack.
            op.level = static_cast<std::uint16_t>(level + ((1 << code) >> 1));
        }
    }
    // This comes last so that a released key overrides whichever stage was chosen above. The
    // release rate takes effect from the next sample.
    if (!keyed) op.stage = EnvelopeStage::release;
    return result;
}

// The phase index for this sample's output, then the accumulator's step (from 0 on a key-on).
inline unsigned stepPhase(Operator& op, bool keyOnEvent) {
    // The index is read before the accumulator moves, so a key-on still outputs the old phase
    // once, and the restarted phase, equal to one phaseStep, is heard a sample later.
    const unsigned index = op.phase >> phaseIndexShift;
    op.phase = ((keyOnEvent ? 0 : op.phase) + op.phaseStep) & phaseMask;
    return index;
}

inline int operatorOutput(const Operator& op, unsigned phaseIndex, int attenuation) {
    // Masking wraps the index within one wave, so callers may pass a phase plus modulation that
    // runs past the end or, through unsigned wrap-around, below 0.
    const std::uint16_t entry = waveTable[op.waveBase + (phaseIndex & (waveLength - 1))];
    // Attenuation is added to a logarithmic value and only then turned linear, so volume needs no
    // multiplication. One attenuation unit is 8 steps of the table index.
    const int magnitude = linearTable[(entry & logValueMask) + attenuation * 8];
    // Negative half-waves are the one's complement, so a silent negative half reads -1.
    return (entry & negativeFlag) != 0 ? ~magnitude : magnitude;
}

// The envelope has to run before the phase, because it detects the key-on that restarts the
// accumulator. The returned output is not masked: mixMask goes to the caller separately, so an
// operator that has left the mix can still modulate another.
inline int runOperator(Operator& op, int modulation, const std::uint8_t* steps, int tremolo, int& mixMask) {
    const EnvelopeResult envelope = stepEnvelope(op, steps, tremolo);
    const unsigned index = stepPhase(op, envelope.keyOnEvent);
    op.previousOutput = op.output;
    op.output = static_cast<std::int16_t>(operatorOutput(op, index + static_cast<unsigned>(modulation), envelope.attenuation));
    mixMask = envelope.mixMask;
    return op.output;
}

// Feedback uses the sum of the modulator's last two outputs, so it must be worked out before
// runOperator replaces them. With feedback 5 the shift is 4, and outputs 1000 and 600 give 1600 >>
// 4 = 100.
inline int feedbackModulation(const Operator& modulator, const Channel& channel) {
    return ((modulator.output + modulator.previousOutput) >> channel.feedbackShift) & channel.feedbackMask;
}

inline unsigned bit(unsigned value, int position) { return (value >> position) & 1; }

}  // namespace

void Chip::reset() {
    // The channel mask is the caller's setting and outlives a reset. Clearing channels_ wipes the
    // audibleMask values derived from it, so they are rebuilt at the end.
    const std::uint16_t mask = channelMask_;
    registers_.clear();
    operators_ = {};
    channels_ = {};
    sampleCount_ = 0;
    envelopeCounter_ = 0;
    envelopeRowBase_ = 0;
    tremoloPosition_ = 0;
    tremoloValue_ = 0;
    vibratoPosition_ = 0;
    // The register must not start at 0: the feedback is an XOR of its own bits, so an all-zero
    // value would stay zero for good.
    noise_ = 1;
    cymbalPhaseBits_ = 0;
    refreshAll();
    setChannelMask(mask);
}

void Chip::setChannelMask(std::uint16_t mask) {
    channelMask_ = mask;
    for (int channel = 0; channel < channelCount; ++channel) {
        // The mask is applied only when the outputs are summed. A muted channel keeps running its
        // envelopes and phases, so it comes back in step when it is made audible again.
        channels_[channel].audibleMask = (mask >> channel & 1) != 0 ? -1 : 0;
    }
}

void Chip::write(std::uint8_t reg, std::uint8_t value) {
    switch (reg & 0xE0) {
    case 0x00:
        if (reg == Registers::test || reg == Registers::keyboardSplit) {
            registers_.store(reg, value);
            // The note-select setting enters the key scale of each operator, so all derived values
            // have to be worked out again.
            refreshAll();
        }
        return;
    case Registers::operatorMode:
    case Registers::operatorLevel:
    case Registers::attackDecay:
    case Registers::sustainRelease:
    case Registers::waveSelect: {
        const int op = operatorAtOffset(reg & 0x1F);
        if (op < 0) return;
        // A waveform written while selection is disabled is dropped rather than stored, so
        // enabling selection later does not bring it into effect.
        if ((reg & 0xE0) == Registers::waveSelect && !registers_.waveformSelectEnabled()) return;
        registers_.store(reg, value);
        refreshOperator(op);
        return;
    }
    case Registers::frequencyLow:   // A0h..BFh
        // This test must come before the channel check, which would discard the register because
        // its low four bits lie above the last channel.
        if (reg == Registers::rhythm) {
            registers_.store(reg, value);
            // The store comes first because applyRhythmKeys reads the new bits back. The full
            // refresh picks up a changed vibrato depth, which is built into the phase steps.
            applyRhythmKeys();
            refreshAll();
            return;
        }
        if ((reg & 0x0F) >= channelCount) return;
        registers_.store(reg, value);
        // Only the register holding the key bit may touch the keys; a write to the low frequency
        // byte leaves them alone. The channel's bit and the rhythm bit are kept apart, so an
        // operator stays keyed until both are clear.
        if ((reg & 0xF0) == Registers::keyBlockFrequency) {
            const int channel = reg & 0x0F;
            for (const int op : {modulatorOf(channel), carrierOf(channel)}) {
                auto& key = operators_[op].key;
                key = registers_.keyOn(channel) ? key | keyFromChannel : key & ~keyFromChannel;
            }
        }
        refreshChannel(reg & 0x0F);
        return;
    case Registers::feedbackConnection:   // C0h..DFh
        // Five bits are checked here, not four, so D0h to DFh are rejected instead of aliasing the
        // channels at C0h.
        if ((reg & 0x1F) >= channelCount) return;
        registers_.store(reg, value);
        refreshChannel(reg & 0x0F);
        return;
    default:
        return;
    }
}

void Chip::applyRhythmKeys() {
    const bool rhythm = registers_.rhythmMode();
    // Leaving rhythm mode counts as no keys pressed, so all the rhythm key bits are released while
    // keys held through the channels remain.
    const std::uint8_t keys = rhythm ? registers_.rhythmKeys() : 0;
    const auto setKey = [this](int op, bool on) {
        auto& key = operators_[op].key;
        key = on ? key | keyFromRhythm : key & ~keyFromRhythm;
    };
    setKey(modulatorOf(bassDrumChannel), (keys & rhythmKeyBassDrum) != 0);
    setKey(carrierOf(bassDrumChannel), (keys & rhythmKeyBassDrum) != 0);
    setKey(hiHat, (keys & rhythmKeyHiHat) != 0);
    setKey(snareDrum, (keys & rhythmKeySnare) != 0);
    setKey(tomTom, (keys & rhythmKeyTom) != 0);
    setKey(topCymbal, (keys & rhythmKeyCymbal) != 0);
}

void Chip::refreshAll() {
    for (int channel = 0; channel < channelCount; ++channel) refreshChannel(channel);
}

void Chip::refreshChannel(int channel) {
    Channel& state = channels_[channel];
    const int feedback = registers_.feedback(channel);
    // Feedback 0 gives a shift of 9 that would still let something through, so the mask beside it
    // is what turns feedback off.
    state.feedbackShift = static_cast<std::uint8_t>(9 - feedback);
    state.feedbackMask = feedback != 0 ? -1 : 0;
    state.additiveMask = registers_.additive(channel) ? -1 : 0;
    refreshOperator(modulatorOf(channel));
    refreshOperator(carrierOf(channel));
}

// Turns register contents into the values the per-sample code uses, so it must run after any
// change to the registers or vibrato position it reads. Level, stage and phase are left alone, so
// a sounding note carries on with the new settings.
void Chip::refreshOperator(int op) {
    Operator& state = operators_[op];
    const int channel = channelOfOperator(op);
    const int fNumber = registers_.fNumber(channel);
    const int block = registers_.block(channel);

    int vibratoOffset = 0;
    if (registers_.vibratoOn(op)) {
        // The vibrato swings the F-number by up to its top three bits (half of that at the shallow depth),
        // in an eight-step triangle: 0, half, full, half, 0, -half, -full, -half.
        int range = (fNumber >> 7) & 7;
        if ((vibratoPosition_ & 3) == 0) range = 0;
        else if ((vibratoPosition_ & 1) != 0) range >>= 1;
        // Both halvings drop fractions. For F-number 896 the range is 7; an odd position makes it
        // 3 and the shallow depth then 1. The range never exceeds the F-number, so subtracting it
        // cannot go below 0.
        if (!registers_.deepVibrato()) range >>= 1;
        vibratoOffset = (vibratoPosition_ & 4) != 0 ? -range : range;
    }
    // F-number 580 in block 4 without vibrato gives 580 * 16 / 2 = 4640. The multiplier table
    // holds doubled values so that a half stays a whole number, and the last shift takes the
    // doubling out.
    const std::uint32_t base = static_cast<std::uint32_t>(((fNumber + vibratoOffset) << block) >> 1);
    state.phaseStep = (base * doubledMultiplier[registers_.multiplier(op)]) >> 1;

    // Two steps per block plus one F-number bit: block 4 with F-number 580 gives 9 from bit 9, or
    // 8 from bit 8 when note select is on. Without rate scaling, 9 shrinks to 2.
    const int keyScale = block * 2 + ((fNumber >> (registers_.noteSelect() ? 8 : 9)) & 1);
    const int rateScale = registers_.keyScaleRateOn(op) ? keyScale : keyScale >> 2;
    const auto effectiveRate = [rateScale](int rate) -> std::uint8_t {
        // Rate 0 must stay 0 whatever the key scale, or high notes would start to move in a stage
        // meant to stand still.
        if (rate == 0) return 0;
        const int combined = rate * 4 + rateScale;
        // Only the upper part is capped, and the low two bits survive. Rate 10 with scale 9 gives
        // 49; rate 15 with scale 9 makes 69, which becomes 15 * 4 + 1 = 61.
        return static_cast<std::uint8_t>(std::min(combined >> 2, 15) * 4 + (combined & 3));
    };
    const std::uint8_t attack = effectiveRate(registers_.attackRate(op));
    state.instantAttack = attack >= 60;
    // An instant attack happens in stepEnvelope at the key-on, so the stage itself is given rate
    // 0.
    state.stageRate[stageIndex(EnvelopeStage::attack)] = state.instantAttack ? 0 : attack;
    state.stageRate[stageIndex(EnvelopeStage::decay)] = effectiveRate(registers_.decayRate(op));
    const std::uint8_t release = effectiveRate(registers_.releaseRate(op));
    // A sustained operator holds its level while keyed; otherwise it goes on fading at the release
    // rate even with the key down.
    state.stageRate[stageIndex(EnvelopeStage::sustain)] = registers_.sustained(op) ? 0 : release;
    state.stageRate[stageIndex(EnvelopeStage::release)] = release;
    const int sustainLevel = registers_.sustainLevel(op);
    // Setting 15 stands for band 31, levels 496 and up, instead of 240 to 255, so the decay runs
    // almost to silence.
    state.sustainBand = static_cast<std::uint8_t>(sustainLevel == 15 ? 31 : sustainLevel);

    // Each block lower takes off 32. The floor at 0 keeps low notes from getting a negative
    // attenuation, which would make them louder than their total level.
    const int fullKeyScale = std::max(0, keyScaleLevelBase[fNumber >> 6] * 4 - 32 * (8 - block));
    state.attenuationBase = static_cast<std::uint16_t>(registers_.totalLevel(op) * 4 +
                                                       (fullKeyScale >> keyScaleLevelShift[registers_.keyScaleLevel(op)]));
    state.tremoloMask = registers_.tremoloOn(op) ? 0xFF : 0;
    state.waveBase = static_cast<std::uint16_t>(registers_.waveform(op) * waveLength);
}

void Chip::generate(std::int16_t* out, std::size_t count) {
    for (std::size_t index = 0; index < count; ++index) {
        out[index] = static_cast<std::int16_t>(generateSample());
    }
}

int Chip::generateSample() {
    const bool tick = (sampleCount_ & envelopeTickBit) != 0;
    // envelopeRowBase_ was prepared by advanceClocks after the previous tick sample. An odd sample
    // adds the offset to the tick rows of the schedule.
    const int row = envelopeRowBase_ + (tick ? envelopeRowIndex(true, 0, 0) : 0);
    const SampleContext context{envelopeSchedule[row].data(), tremoloValue_};
    int mix = 0;
    if (registers_.rhythmMode()) {
        for (int channel = 0; channel < bassDrumChannel; ++channel) mix += melodicChannel(channel, context);
        mix += rhythmChannels(context);
    } else {
        for (int channel = 0; channel < channelCount; ++channel) mix += melodicChannel(channel, context);
        // The noise moves the same 18 steps as in rhythm mode, so its sequence does not depend on
        // which mode is on.
        advanceNoise(slotsPerSample);
    }
    // The clocks move only after all operators have run, so one sample sees a single tremolo value
    // and envelope row throughout.
    advanceClocks();
    return std::clamp(mix, -32768, 32767);
}

int Chip::melodicChannel(int channel, const SampleContext& context) {
    Operator& modulator = operators_[modulatorOf(channel)];
    Operator& carrier = operators_[carrierOf(channel)];
    const Channel& state = channels_[channel];
    int modulatorMix = 0;
    int carrierMix = 0;
    const int modulatorOutput = runOperator(modulator, feedbackModulation(modulator, state), context.envelopeSteps,
                                            context.tremolo, modulatorMix);
    // In additive connection the mask removes the modulator from the carrier's phase, and the
    // return statement adds it to the mix instead. In the other connection the reverse holds.
    const int carrierOutput = runOperator(carrier, modulatorOutput & ~state.additiveMask, context.envelopeSteps,
                                          context.tremolo, carrierMix);
    return ((modulatorOutput & modulatorMix & state.additiveMask) + (carrierOutput & carrierMix)) & state.audibleMask;
}

int Chip::rhythmChannels(const SampleContext& context) {
    const auto& steps = context.envelopeSteps;
    const int tremolo = context.tremolo;

    // Bass drum: an ordinary two-operator voice, except that in additive connection only the carrier sounds.
    Operator& drumModulator = operators_[modulatorOf(bassDrumChannel)];
    Operator& drumCarrier = operators_[carrierOf(bassDrumChannel)];
    const Channel& drumChannel = channels_[bassDrumChannel];
    int unusedMask = 0;
    int drumMix = 0;
    const int drumModulation = runOperator(drumModulator, feedbackModulation(drumModulator, drumChannel), steps,
                                           tremolo, unusedMask);
    const int drum = runOperator(drumCarrier, drumModulation & ~drumChannel.additiveMask, steps, tremolo, drumMix);

    // Hi-hat, snare and cymbal replace their phase with bits of the hi-hat's and cymbal's own phases and noise.
    advanceNoise(hiHatSlot);
    Operator& hat = operators_[hiHat];
    const EnvelopeResult hatEnvelope = stepEnvelope(hat, steps, tremolo);
    const unsigned hatPhase = stepPhase(hat, hatEnvelope.keyOnEvent);
    // The cymbal bits are a parameter because the two users differ: the hi-hat passes those left
    // by the previous sample, the cymbal those it has just produced.
    const auto metallic = [&hatPhase](unsigned cymbalBits) {
        const unsigned cymbal3 = bit(cymbalBits, 3), cymbal5 = bit(cymbalBits, 5);
        return (bit(hatPhase, 2) ^ bit(hatPhase, 7)) | (bit(hatPhase, 3) ^ cymbal5) | (cymbal3 ^ cymbal5);
    };
    const unsigned hatMetallic = metallic(cymbalPhaseBits_);
    // Four positions are possible: metallic 0 gives 34h, or D0h with the noise bit set; metallic 1
    // gives 2D0h, or 234h with the noise bit set.
    const unsigned hatIndex = hatMetallic << 9 | ((hatMetallic ^ (noise_ & 1)) != 0 ? 0xD0 : 0x34);
    hat.previousOutput = hat.output;
    hat.output = static_cast<std::int16_t>(operatorOutput(hat, hatIndex, hatEnvelope.attenuation));

    int tomMix = 0;
    const int tom = runOperator(operators_[tomTom], 0, steps, tremolo, tomMix);

    advanceNoise(snareSlot - hiHatSlot);
    Operator& snare = operators_[snareDrum];
    const EnvelopeResult snareEnvelope = stepEnvelope(snare, steps, tremolo);
    // The result is not used, but the accumulator still has to advance and to restart on a key-on.
    stepPhase(snare, snareEnvelope.keyOnEvent);
    const unsigned hat8 = bit(hatPhase, 8);
    // The hi-hat's phase bit 8 picks the half of the wave and the noise bit picks the quarter: bit
    // 8 clear gives 0 or 100h, bit 8 set gives 300h or, with noise, 200h.
    const unsigned snareIndex = hat8 << 9 | (hat8 ^ (noise_ & 1)) << 8;
    snare.previousOutput = snare.output;
    snare.output = static_cast<std::int16_t>(operatorOutput(snare, snareIndex, snareEnvelope.attenuation));

    Operator& cymbal = operators_[topCymbal];
    const EnvelopeResult cymbalEnvelope = stepEnvelope(cymbal, steps, tremolo);
    const unsigned cymbalPhase = stepPhase(cymbal, cymbalEnvelope.keyOnEvent);
    // 28h keeps bits 3 and 5, the only cymbal bits metallic reads. They are stored for the next
    // sample's hi-hat as well as the line below.
    cymbalPhaseBits_ = static_cast<std::uint8_t>(cymbalPhase & 0x28);
    const unsigned cymbalIndex = metallic(cymbalPhaseBits_) << 9 | 0x100;
    cymbal.previousOutput = cymbal.output;
    cymbal.output = static_cast<std::int16_t>(operatorOutput(cymbal, cymbalIndex, cymbalEnvelope.attenuation));
    advanceNoise(slotsPerSample - snareSlot);

    // Each rhythm voice is counted twice in the mix.
    const int drumChannelSum = drum & drumMix & drumChannel.audibleMask;
    // The pairs share a channel, so muting channel 7 silences hi-hat and snare together, and
    // channel 8 tom-tom and cymbal.
    const int hatSnareSum = ((hat.output & hatEnvelope.mixMask) + (snare.output & snareEnvelope.mixMask)) &
                            channels_[7].audibleMask;
    const int tomCymbalSum = ((tom & tomMix) + (cymbal.output & cymbalEnvelope.mixMask)) & channels_[8].audibleMask;
    return 2 * (drumChannelSum + hatSnareSum + tomCymbalSum);
}

void Chip::advanceNoise(int steps) {
    // Up to noiseBatch steps at once: their feedback bits are all among the current bits.
    while (steps > 0) {
        const int batch = std::min(steps, noiseBatch);
        // Bit k of fresh is the feedback of step k. The register then drops its lowest bits and
        // takes these in at the top, so 13 steps run as a batch of 9 and one of 4.
        const std::uint32_t fresh = (noise_ ^ (noise_ >> noiseTap)) & ((1u << batch) - 1);
        noise_ = (noise_ >> batch) | (fresh << (noiseBits - batch));
        steps -= batch;
    }
}

void Chip::advanceClocks() {
    const std::uint32_t sample = sampleCount_++;
    // The mask test needs a power-of-two step length and fires on the last sample of each step, so
    // the new position counts from the next sample.
    if ((sample & (tremoloStepSamples - 1)) == tremoloStepSamples - 1) {
        tremoloPosition_ = static_cast<std::uint8_t>((tremoloPosition_ + 1) % tremoloPositions);
    }
    const int triangle = tremoloPosition_ <= tremoloPositions / 2 ? tremoloPosition_ : tremoloPositions - tremoloPosition_;
    // The value is worked out for each sample, so a change of depth shows without waiting for the
    // next position. A triangle value of 100 gives 25 when deep and 6 when shallow.
    tremoloValue_ = static_cast<std::uint8_t>(triangle >> (registers_.deepTremolo() ? 2 : 4));

    if ((sample & (vibratoStepSamples - 1)) == vibratoStepSamples - 1) {
        vibratoPosition_ = static_cast<std::uint8_t>((vibratoPosition_ + 1) % vibratoPositions);
        // The vibrato offset is part of the stored phaseStep, so operators using it must be
        // refreshed at each new position; the others would come out unchanged.
        for (int op = 0; op < operatorCount; ++op) {
            if (registers_.vibratoOn(op)) refreshOperator(op);
        }
    }

    // The envelope counter moves after each tick sample; the pair of samples that follows shares its value.
    if ((sample & envelopeTickBit) != 0) {
        const unsigned counter = envelopeCounter_ & envelopeCounterMask;
        // This is the position of the lowest set bit counted from 1, with 0 kept for a zero
        // counter. Counter 6 gives 2 and counter 8 gives 4; the low two bits, 2 and 0, go into the
        // row separately.
        const int zeros = counter == 0 ? 0 : std::countr_zero(counter) + 1;
        envelopeRowBase_ = static_cast<std::uint16_t>(envelopeRowIndex(false, zeros, static_cast<int>(counter & 3)));
        envelopeCounter_ = static_cast<std::uint16_t>(envelopeCounter_ + 1);
    }
}

}  // namespace opl2

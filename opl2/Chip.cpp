// The chip's per-sample work (envelope, phase, waveform, mix) and how register writes reach it.
#include "opl2/Chip.hpp"

#include <algorithm>
#include <bit>
#include <iterator>
#include <span>
#include <utility>

namespace opl2 {

namespace {

constexpr int channelOfOperator(int op) { return op / operatorsPerGroup * 3 + op % 3; }
constexpr bool isCarrier(int op) { return op % operatorsPerGroup >= 3; }
static_assert(channelOfOperator(modulatorOf(7)) == 7 && channelOfOperator(carrierOf(7)) == 7);
static_assert(!isCarrier(modulatorOf(5)) && isCarrier(carrierOf(5)));

constexpr std::size_t stageIndex(EnvelopeStage stage) { return static_cast<std::size_t>(stage); }

constexpr int noiseBits = 23;
constexpr int noiseTap = 14;                       // new top bit = bit 0 XOR bit 14
constexpr int noiseBatch = noiseBits - noiseTap;   // steps whose feedback bits are all already present
constexpr int slotsPerSample = operatorCount;      // the noise register advances once per slot
static_assert(slotsPerSample == 2 * noiseBatch && slotsPerSample < noiseBits);

// Rhythm voices (channels 6..8 in rhythm mode) and the operators that play them.
constexpr int bassDrumChannel = 6;
constexpr int hiHatChannel = 7;
constexpr int tomTomChannel = 8;
constexpr int hiHat = modulatorOf(hiHatChannel);
constexpr int snareDrum = carrierOf(7);
constexpr int tomTom = modulatorOf(tomTomChannel);
constexpr int topCymbal = carrierOf(8);
constexpr int hiHatSlot = 13;   // where in the sample's 18 slots the hi-hat and snare read the noise
constexpr int snareSlot = 16;
static_assert(hiHatSlot + slotsPerSample <
              noiseBits + noiseBatch);   // the hi-hat's noise bit is one step from present bits
constexpr std::uint8_t rhythmKeyBassDrum = 0x10, rhythmKeySnare = 0x08, rhythmKeyTom = 0x04, rhythmKeyCymbal = 0x02,
                       rhythmKeyHiHat = 0x01;

// Counter phases after reset, as the die-level model has them when its LFO divider starts from zero: the
// envelope ticks on even samples with its counter one ahead, and the vibrato steps one sample before the
// tremolo's 64-sample grid would put it.
constexpr std::uint32_t envelopeTickParity = 0;
constexpr std::uint32_t envelopeCounterAtReset = 1;
constexpr std::uint32_t vibratoStepPhase = vibratoStepSamples - 2;
// The die's tremolo counter leaves reset a step ahead of its 64-sample grid.
constexpr std::uint8_t tremoloPositionAtReset = 1;
constexpr unsigned envelopeCounterMask = 0x1FFF;   // the step schedule looks at 13 counter bits
// The counter itself has 18 bits. The carry out of its top bit is added back in the step after, so
// every 2^18 steps (2^19 samples) one value is skipped and the 13 bits the schedule sees move on by one.
constexpr unsigned envelopeCounterBits = 18;
// How each operator slot meets the die's timing, a row a slot in the chip's processing order, in melodic and
// in rhythm mode:
//   late      the slot's voice is the die's work of the sample before: in rhythm mode the late slots 15..17
//             and the bass drum's modulator, which feeds its carrier, follow the envelope counter, tremolo
//             position, vibrato position and channel writes a sample late
//   channel   frequency, block and key writes reach it a sample after the others: on the die the modulators
//             of channels 0..2 take them a sample after their carriers, channels 3..8 on both operators at
//             once, and the slots that run late with them
//   operator  operator register writes (20h..95h, E0h..F5h) reach it a sample after the others: slots 0..8
//             (the operators of channels 0..2 and the modulators of 3..5), as on the die for a write that
//             arrives where this chip's writes do (see Chip.hpp), and the slots that run late
//   early     BDh's depth bits and 08h's keyboard split are read live by the die, as each slot needs them:
//             slots 8..17 see a change in the sample after the write, a sample before the rest of the chip
//             (the carriers of channels 6..8, whose outputs are held back a sample, in the sample they work
//             out for the one after), as do the hi-hat's and tom-tom's keys; for the slots that run late the
//             early sight and the late running cancel, and they see the landed values
struct SlotTiming {
    bool late;
    bool channelWriteLate;
    bool operatorWriteLate;
    bool depthEarly;
};
// Each row: {late, channel write late, operator write late, depth early}.
constexpr std::array<SlotTiming, operatorCount> melodicTiming{{
    {false, true, true, false},    //  0 M0
    {false, true, true, false},    //  1 M1
    {false, true, true, false},    //  2 M2
    {false, false, true, false},   //  3 C0
    {false, false, true, false},   //  4 C1
    {false, false, true, false},   //  5 C2
    {false, false, true, false},   //  6 M3
    {false, false, true, false},   //  7 M4
    {false, false, true, true},    //  8 M5
    {false, false, false, true},   //  9 C3
    {false, false, false, true},   // 10 C4
    {false, false, false, true},   // 11 C5
    {false, false, false, true},   // 12 M6
    {false, false, false, true},   // 13 M7
    {false, false, false, true},   // 14 M8
    {false, false, false, true},   // 15 C6
    {false, false, false, true},   // 16 C7
    {false, false, false, true},   // 17 C8
}};
constexpr std::array<SlotTiming, operatorCount> rhythmTiming{{
    {false, true, true, false},    //  0 M0
    {false, true, true, false},    //  1 M1
    {false, true, true, false},    //  2 M2
    {false, false, true, false},   //  3 C0
    {false, false, true, false},   //  4 C1
    {false, false, true, false},   //  5 C2
    {false, false, true, false},   //  6 M3
    {false, false, true, false},   //  7 M4
    {false, false, true, true},    //  8 M5
    {false, false, false, true},   //  9 C3
    {false, false, false, true},   // 10 C4
    {false, false, false, true},   // 11 C5
    {true, true, true, false},     // 12 M6
    {false, false, false, true},   // 13 M7
    {false, false, false, true},   // 14 M8
    {true, true, true, false},     // 15 C6
    {true, true, true, false},     // 16 C7
    {true, true, true, false},     // 17 C8
}};
constexpr const SlotTiming& slotTiming(int op, bool rhythm) {
    return (rhythm ? rhythmTiming : melodicTiming)[static_cast<std::size_t>(op)];
}
constexpr bool runsLate(int op, bool rhythm) { return slotTiming(op, rhythm).late; }
constexpr bool takesChannelWriteLate(int op, bool rhythm) { return slotTiming(op, rhythm).channelWriteLate; }
constexpr bool heldBack(int op, bool rhythm) { return slotTiming(op, rhythm).operatorWriteLate; }
constexpr bool seesDepthEarly(int op, bool rhythm) { return slotTiming(op, rhythm).depthEarly; }
// Channels 0..2 take their channel writes on the modulator a sample late, and their C0h connection too.
constexpr int lateModulatorChannels = 3;
constexpr int firstLateSlot = 15;   // rhythm mode's late slots, 15..17
constexpr int firstEarlySlot = 8;   // the slots that see the depth bits early, 8..17 but the late ones
static_assert(runsLate(firstLateSlot, true) && !runsLate(firstLateSlot - 1, true) &&
              seesDepthEarly(firstEarlySlot, false) && !seesDepthEarly(firstEarlySlot - 1, false));
static_assert(!runsLate(modulatorOf(bassDrumChannel), false) && runsLate(modulatorOf(bassDrumChannel), true));
// C0h..C8h: the die reads feedback a sample later on channels 0..5 and the connection a sample later on
// channels 0..2; in rhythm mode the bass drum takes both a sample later. These are the bits held back.
constexpr std::uint8_t feedbackBits = 0x0E;
constexpr std::uint8_t connectionBit = 0x01;
constexpr std::uint8_t heldChannelBits(int channel, bool rhythm) {
    if (rhythm && channel == bassDrumChannel) return feedbackBits | connectionBit;
    return static_cast<std::uint8_t>((channel < 6 ? feedbackBits : 0) |
                                     (channel < lateModulatorChannels ? connectionBit : 0));
}
// The tremolo values an operator may see: position and depth as landed; the depth as written; the position
// of the sample before with the depth as landed (the operators that run late).
enum TremoloView : std::uint8_t { landedTremolo, earlyTremolo, lateTremolo };
constexpr TremoloView tremoloViewOf(int op, bool rhythm) {
    return runsLate(op, rhythm) ? lateTremolo : seesDepthEarly(op, rhythm) ? earlyTremolo : landedTremolo;
}
constexpr std::uint8_t deepTremoloBit = 0x80;   // in BDh
constexpr std::uint8_t noteSelectBit = 0x40;    // in 08h

// Where in linearTable an operator's waveform entries land at its current attenuation.
inline const std::int16_t* scaledAmplitude(const Operator& op, int tremolo) {
    return &linearTable[tableIndex(8 * std::min(op.level + op.attenuationBase + (tremolo & op.tremoloMask), maxLevel))];
}

// The envelope's full per-sample rules: stage changes, key-on, the level step. Runs only when the level steps
// this sample or a stage or key change may be due; in every other sample the rules leave the state as it is.
// Returns the mix mask for this sample and leaves the cached values ready for the next one.
[[gnu::noinline]] int evaluateEnvelope(Operator& op, const std::uint8_t* steps, EnvelopeShared& shared) {
    shared.ratesMoved = true;
    const int level = op.level;
    const int code = steps[op.stageRate[stageIndex(op.stage)]];
    int next = level;
    int mixMask = op.routeMask;
    const bool keyed = op.key != 0;
    EnvelopeStage stage = op.stage;
    if (stage == EnvelopeStage::attack) {
        if (level == 0)
            stage = EnvelopeStage::decay;
        else if (keyed && code != 0)
            next = level + (~level >> (4 - code));
    } else if (stage == EnvelopeStage::release && keyed) {
        // A key-on is only seen from release: a key-off and key-on in the same sample never retrigger.
        op.phase = 0;
        if (op.instantAttack) next = 0;
        stage = EnvelopeStage::attack;
    } else {
        const bool sustainReached = stage == EnvelopeStage::decay && (level >> 4) == op.sustainBand;
        if (sustainReached) stage = EnvelopeStage::sustain;
        if (level >= silentLevel) {
            next = maxLevel;
            mixMask = 0;
        } else if (!sustainReached) {
            next = level + ((1 << code) >> 1);
        }
    }
    if (!keyed) stage = EnvelopeStage::release;

    op.stage = stage;
    op.level = static_cast<std::uint16_t>(next);
    op.amplitude = scaledAmplitude(op, shared.tremolo[op.tremoloSource]);
    const bool silent = stage != EnvelopeStage::attack && next >= silentLevel;
    op.mixMask = silent ? 0 : op.routeMask;
    const bool changeDue = (stage == EnvelopeStage::attack && next == 0) ||
                           (stage == EnvelopeStage::decay && (next >> 4) == op.sustainBand) ||
                           (silent && next != maxLevel);
    // A silent envelope at the bottom of the scale stays there until a key-on, which a write announces.
    const bool resting = silent && next == maxLevel;
    op.rate = changeDue ? pendingColumn : resting ? 0 : op.stageRate[stageIndex(stage)];
    return mixMask;
}

// An envelope step that the level takes in most samples where one is due: attack, decay, sustain or release
// moving on without reaching the end of its stage. The rest, and any change of key, rate or stage, take the
// full rules. Returns the mix mask for this sample.
inline int stepEnvelope(Operator& op, const std::uint8_t* steps, EnvelopeShared& shared) {
    const EnvelopeStage stage = op.stage;
    const int level = op.level;
    // A pending column's code is a marker, not a step size.
    if (op.rate == pendingColumn) [[unlikely]]
        return evaluateEnvelope(op, steps, shared);
    const int code = steps[op.rate];
    int next = 0;
    bool plain = false;
    if (stage == EnvelopeStage::attack) {
        // An attack step that does not reach 0, with the key held.
        next = level + (~level >> (4 - code));
        plain = op.key != 0 && level != 0 && next != 0;
    } else {
        next = level + ((1 << code) >> 1);
        const bool decaying = stage == EnvelopeStage::decay;
        plain = (op.key != 0) == (stage != EnvelopeStage::release) && next < silentLevel &&
                (!decaying || ((level >> 4) != op.sustainBand && (next >> 4) != op.sustainBand));
    }
    if (!plain) [[unlikely]]
        return evaluateEnvelope(op, steps, shared);
    op.level = static_cast<std::uint16_t>(next);
    op.amplitude = scaledAmplitude(op, shared.tremolo[op.tremoloSource]);
    op.mixMask = op.routeMask;
    return op.routeMask;
}

// What one operator contributes to a sample before its waveform is looked up.
struct OperatorStep {
    unsigned phaseIndex;             // from the accumulator before this sample's step
    const std::int16_t* amplitude;   // from the level before this sample's envelope step
    int mixMask;
};

template <Envelopes envelopes = Envelopes::check>
inline OperatorStep stepOperator(Operator& op, const std::uint8_t* steps, EnvelopeShared& shared) {
    OperatorStep result{op.phase >> phaseIndexShift, op.amplitude, op.mixMask};
    if constexpr (envelopes == Envelopes::check) {
        if (steps[op.rate] != 0) [[unlikely]]
            result.mixMask = stepEnvelope(op, steps, shared);
    }
    op.phase += op.phaseStep;
    return result;
}

inline int operatorOutput(const Operator& op, unsigned phaseIndex, const std::int16_t* amplitude) {
    return amplitude[op.wave[phaseIndex & (waveLength - 1)]];
}

inline void storeOutput(Operator& op, int output) {
    op.recentSum = output + op.output;
    op.output = static_cast<std::int16_t>(output);
}

// Steps an operator and plays it with the given modulation; returns its output and where it goes.
template <Envelopes envelopes = Envelopes::check>
inline int runOperator(Operator& op, int modulation, const std::uint8_t* steps, EnvelopeShared& shared, int& mixMask) {
    const OperatorStep step = stepOperator<envelopes>(op, steps, shared);
    const int output = operatorOutput(op, step.phaseIndex + static_cast<unsigned>(modulation), step.amplitude);
    storeOutput(op, output);
    mixMask = step.mixMask;
    return output;
}

inline int feedbackModulation(const Voice& voice) { return (voice.modulator.recentSum * voice.feedbackFactor) >> 16; }

// The output stage's slot order. The die adds each slot's output to the sample's sum as it leaves the
// pipeline, and the sum is handed on between slots 14 and 15: the carriers of channels 6..8 (slots 15..17)
// fall into the next output sample, every other operator into its own. In melodic mode those carriers'
// outputs are held back a sample. In rhythm mode the bass drum's, snare's and top cymbal's outputs are
// doubled on time, and the late slots show instead as voices that run a sample late (see runsLate); the
// hi-hat and tom-tom (modulator slots) are on time.
constexpr int firstLateChannel = 6;
static_assert(carrierOf(firstLateChannel) == firstLateSlot && carrierOf(8) == operatorCount - 1);

// One two-operator channel: the modulator (with feedback) into the carrier, or both heard side by side.
// Returns what reaches this sample's mix; a delayed carrier's output waits in voice.lateMix for the next.
template <bool delayedCarrier, Envelopes envelopes>
[[gnu::always_inline]] inline int voiceSample(Voice& voice, Clocks clocks) {
    int modulatorMix = 0;
    const int modulatorOutput =
        runOperator<envelopes>(voice.modulator, feedbackModulation(voice), clocks.steps, *clocks.shared, modulatorMix);
    Operator& carrier = voice.carrier;
    const OperatorStep step = stepOperator<envelopes>(carrier, clocks.steps, *clocks.shared);
    // A melodic carrier takes no feedback and feeds nothing, so its output only goes to the mix.
    const int carrierOutput = operatorOutput(
        carrier, step.phaseIndex + static_cast<unsigned>(modulatorOutput & voice.modulationMask), step.amplitude);
    const int heardModulator = modulatorOutput & modulatorMix;
    const int heardCarrier = carrierOutput & step.mixMask;
    if constexpr (delayedCarrier)
        return heardModulator + std::exchange(voice.lateMix, heardCarrier);
    else
        return heardModulator + heardCarrier;
}

// Channels 0..8 in melodic mode: the carriers of the late slots reach the mix a sample late. The channels in
// `resting` (both operators silent with nothing to step) are left alone; see Chip::wake.
template <Envelopes envelopes, bool someResting>
inline int melodicSample(std::array<Voice, channelCount>& voices, Clocks clocks, unsigned resting) {
    int mix = 0;
#pragma GCC unroll 9
    for (int channel = 0; channel < channelCount; ++channel) {
        if constexpr (someResting) {
            if ((resting >> channel & 1) != 0) continue;
        }
        Voice& voice = voices[static_cast<std::size_t>(channel)];
        mix += channel < firstLateChannel ? voiceSample<false, envelopes>(voice, clocks)
                                          : voiceSample<true, envelopes>(voice, clocks);
    }
    return mix;
}

inline unsigned bit(unsigned value, int position) { return (value >> position) & 1; }

// Hi-hat, snare and cymbal replace their phase with bits of the hi-hat's and cymbal's own phases and noise.
inline unsigned metallic(unsigned hatPhase, unsigned cymbalPhase) {
    const unsigned cymbal3 = bit(cymbalPhase, 3), cymbal5 = bit(cymbalPhase, 5);
    return (bit(hatPhase, 2) ^ bit(hatPhase, 7)) | (bit(hatPhase, 3) ^ cymbal5) | (cymbal3 ^ cymbal5);
}

// An operator's key bits with one source's bit set or cleared.
inline std::uint8_t withKey(std::uint8_t key, std::uint8_t source, bool on) {
    return static_cast<std::uint8_t>(on ? key | source : key & ~source);
}

// Bit `position` of the noise register `steps` steps on, for steps + position below noiseBits + noiseBatch:
// past the register's top it is a bit not yet shifted in, the XOR of two present ones.
inline unsigned noiseBitAhead(std::uint32_t noise, int steps, int position) {
    const int at = steps + position;
    if (at < noiseBits) return (noise >> at) & 1;
    return ((noise >> (at - noiseBits)) ^ (noise >> (at - noiseBits + noiseTap))) & 1;
}

// The noise register after `steps` (at most noiseBatch) more steps.
constexpr std::uint32_t advancedNoise(std::uint32_t noise, int steps) {
    const std::uint32_t fresh = (noise ^ (noise >> noiseTap)) & ((1u << steps) - 1);
    return (noise >> steps) | (fresh << (noiseBits - steps));
}

// Melodic mode has no use for the noise register, so it is left behind there and brought up to date when
// rhythm mode begins. Stepping it is linear over GF(2): noiseJumps[k][i] is bit i alone advanced 2^k steps.
constexpr std::uint32_t noisePeriod = (1u << noiseBits) - 1;
using NoiseMap = std::array<std::uint32_t, noiseBits>;
constexpr std::uint32_t mappedNoise(const NoiseMap& map, std::uint32_t noise) {
    std::uint32_t result = 0;
    for (std::size_t i = 0; i < map.size(); ++i) result ^= (noise >> i & 1) != 0 ? map[i] : 0;
    return result;
}
constexpr auto noiseJumps = [] {
    std::array<NoiseMap, noiseBits> jumps{};
    for (std::size_t i = 0; i < noiseBits; ++i) jumps[0][i] = advancedNoise(1u << i, 1);
    for (std::size_t k = 1; k < noiseBits; ++k) {
        for (std::size_t i = 0; i < noiseBits; ++i) jumps[k][i] = mappedNoise(jumps[k - 1], jumps[k - 1][i]);
    }
    return jumps;
}();
static_assert(mappedNoise(noiseJumps[3], 1) == advancedNoise(1, 8));

std::uint32_t noiseAfterSamples(std::uint32_t noise, std::uint32_t samples) {
    auto steps = static_cast<std::uint32_t>(std::uint64_t{samples} * slotsPerSample % noisePeriod);
    for (std::size_t k = 0; steps != 0; ++k, steps >>= 1) {
        if ((steps & 1) != 0) noise = mappedNoise(noiseJumps[k], noise);
    }
    return noise;
}

}   // namespace

Operator& Chip::operatorAt(int op) {
    Voice& voice = voiceAt(channelOfOperator(op));
    return isCarrier(op) ? voice.carrier : voice.modulator;
}

void Chip::reset() {
    const std::uint16_t mask = channelMask_;
    registers_.clear();
    voices_ = {};
    sampleCount_ = 0;
    envelopeCounter_ = envelopeCounterAtReset;
    envelopeCarry_ = 0;
    envelopeRowBase_ = 0;
    envelopeRow_ = static_cast<std::uint16_t>(envelopeRowIndex(envelopeTickParity == 0, 0, 0));
    lateEnvelopeRow_ = 0;
    tremoloPosition_ = tremoloPositionAtReset;
    lateTremoloPosition_ = 0;
    shared_.tremolo = {};
    vibratoPosition_ = 0;
    lateVibratoPosition_ = 0;
    noise_ = 1;
    lastHatPhase_ = 0;
    lastCymbalPhase_ = 0;
    lateOperators_ = 0;
    queued_ = {};
    held_ = {};
    earlyRhythm_ = 0;
    earlySplit_ = 0;
    mode_ = Mode::melodic;
    resting_ = 0;
    noiseSample_ = 0;
    chores_ = false;
    scheduleClockEvent(0u - 1u);
    refreshAll();
    setChannelMask(mask);
}

void Chip::setChannelMask(std::uint16_t mask) {
    channelMask_ = mask;
    for (int channel = 0; channel < channelCount; ++channel) refreshRoutes(channel);
}

ChannelFade Chip::fadeOf(int channel) const {
    const Voice& voice = voices_[static_cast<std::size_t>(channel)];
    ChannelFade fade;
    int loudest = maxLevel, full = maxLevel;
    for (const Operator* op : {&voice.modulator, &voice.carrier}) {
        if (op->routeMask == 0) continue;
        loudest = std::min(loudest, std::min(op->level + op->attenuationBase, maxLevel));
        full = std::min(full, std::min<int>(op->attenuationBase, maxLevel));
        const bool climbing = op->stageRate[stageIndex(EnvelopeStage::attack)] != 0 && op->level != 0;
        if (op->stage == EnvelopeStage::attack && op->key != 0 && climbing) fade.rising = true;
    }
    if (full < maxLevel) fade.depth = loudest - full;
    fade.full = full;
    return fade;
}

void Chip::write(std::uint8_t reg, std::uint8_t value) {
    if ((reg & 0xE0) == Registers::waveSelect) {
        const std::uint8_t test =
            queued_.holds(Registers::test) ? queued_.values[Registers::test] : registers_.byte(Registers::test);
        if ((test & Registers::waveformSelectBit) == 0) return;
    }
    queued_.put(reg, value);
    chores_ = true;
    if (reg == Registers::rhythm) applyEarlyRhythm(value);
    if (reg == Registers::keyboardSplit) applyEarlySplit(value);
}

void Chip::refreshMode() {
    const bool rhythm = registers_.rhythmMode();
    mode_ = rhythm != ((earlyRhythm_ & Registers::rhythmModeBit) != 0) ? Mode::switching
            : rhythm                                                   ? Mode::rhythm
                                                                       : Mode::melodic;
    if (mode_ != Mode::melodic) wakeAll();   // channels rest in melodic mode only
}

void Chip::applyEarlyRhythm(std::uint8_t value) {
    earlyRhythm_ = value;
    refreshMode();
    const bool rhythm = (value & Registers::rhythmModeBit) != 0;
    Operator& hat = operatorAt(hiHat);
    Operator& tom = operatorAt(tomTom);
    hat.key = withKey(hat.key, keyFromRhythm, rhythm && (value & rhythmKeyHiHat) != 0);
    tom.key = withKey(tom.key, keyFromRhythm, rhythm && (value & rhythmKeyTom) != 0);
    for (int op = firstEarlySlot; op < operatorCount; ++op) refreshOperator(op);
    refreshTremolo();
}

void Chip::applyEarlySplit(std::uint8_t value) {
    earlySplit_ = value;
    for (int op = firstEarlySlot; op < operatorCount; ++op) refreshOperator(op);
}

// Takes every register in the queue, lowest number first, and empties it.
template <class Take>
void Chip::drain(RegisterQueue& queue, Take take) {
    for (std::size_t word = 0; word < queue.written.size(); ++word) {
        for (std::uint64_t bits = std::exchange(queue.written[word], 0); bits != 0; bits &= bits - 1) {
            const auto reg = static_cast<std::uint8_t>(word * 64 + static_cast<std::size_t>(std::countr_zero(bits)));
            take(reg, queue.values[reg]);
        }
    }
}

void Chip::land(std::uint8_t reg, std::uint8_t value) {
    switch (reg & 0xE0) {
    case 0x00:
        if (reg == Registers::test || reg == Registers::keyboardSplit) {
            registers_.store(reg, value);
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
        if (heldBack(op, registers_.rhythmMode())) {
            held_.put(reg, value);
            chores_ = true;
            return;
        }
        registers_.store(reg, value);
        refreshOperator(op);
        return;
    }
    case Registers::frequencyLow:   // A0h..BFh
        if (reg == Registers::rhythm) {
            const bool wasRhythm = registers_.rhythmMode();
            registers_.store(reg, value);
            if (wasRhythm && !registers_.rhythmMode()) noiseSample_ = sampleCount_;
            refreshMode();
            applyRhythmKeys();
            refreshAll();
            refreshTremolo();
            return;
        }
        if ((reg & 0x0F) >= channelCount) return;
        registers_.store(reg, value);
        {
            const int channel = reg & 0x0F;
            const bool rhythm = registers_.rhythmMode();
            for (const int op : {modulatorOf(channel), carrierOf(channel)}) {
                if (takesChannelWriteLate(op, rhythm)) {
                    lateOperators_ |= 1u << op;
                    chores_ = true;
                } else {
                    applyChannelWrite(op);
                }
            }
        }
        return;
    case Registers::feedbackConnection: {   // C0h..DFh
        const int channel = reg & 0x1F;
        if (channel >= channelCount) return;
        // The bits taken late keep their old value for a sample; the whole value follows.
        const std::uint8_t late = heldChannelBits(channel, registers_.rhythmMode());
        if (late != 0) {
            held_.put(reg, value);
            chores_ = true;
            value = static_cast<std::uint8_t>((registers_.byte(reg) & late) | (value & ~late));
        }
        registers_.store(reg, value);
        refreshChannel(channel);
        return;
    }
    default: return;
    }
}

void Chip::applyRhythmKeys() {
    const bool rhythm = registers_.rhythmMode();
    const std::uint8_t keys = rhythm ? registers_.rhythmKeys() : 0;
    const auto setKey = [this](int op, bool on) {
        std::uint8_t& key = operatorAt(op).key;
        key = withKey(key, keyFromRhythm, on);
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
    wake(channel);   // with the feedback it rested with
    Voice& voice = voiceAt(channel);
    const int feedback = registers_.feedback(channel);
    voice.feedbackFactor = feedback != 0 ? 1 << (feedback + 7) : 0;
    voice.modulationMask = registers_.additive(channel) ? 0 : -1;
    refreshOperator(modulatorOf(channel));
    refreshOperator(carrierOf(channel));
    refreshRoutes(channel);
}

void Chip::refreshRoutes(int channel) {
    wake(channel);
    Voice& voice = voiceAt(channel);
    const std::int32_t audible = (channelMask_ >> channel & 1) != 0 ? -1 : 0;
    const bool rhythmVoice = registers_.rhythmMode() && channel >= bassDrumChannel;
    // The modulator is heard in additive connection; as the bass drum's modulator never, as the hi-hat or
    // tom-tom always.
    const bool modulatorHeard = rhythmVoice ? channel != bassDrumChannel : registers_.additive(channel);
    voice.modulator.routeMask = modulatorHeard ? audible : 0;
    voice.carrier.routeMask = audible;
    for (Operator* op : {&voice.modulator, &voice.carrier}) {
        const bool silent = op->stage != EnvelopeStage::attack && op->level >= silentLevel;
        op->mixMask = silent ? 0 : op->routeMask;
    }
}

void Chip::refreshOperator(int op) {
    Operator& state = operatorAt(op);
    const int channel = channelOfOperator(op);
    wake(channel);
    const int fNumber = registers_.fNumber(channel);
    const int block = registers_.block(channel);
    const bool rhythm = registers_.rhythmMode();

    int vibratoOffset = 0;
    if (registers_.vibratoOn(op)) {
        const int position = runsLate(op, rhythm) ? lateVibratoPosition_ : vibratoPosition_;
        const std::uint8_t depth = seesDepthEarly(op, rhythm) ? earlyRhythm_ : registers_.byte(Registers::rhythm);
        // The vibrato swings the F-number by up to its top three bits (half of that at the shallow depth),
        // in an eight-step triangle: 0, half, full, half, 0, -half, -full, -half.
        int range = (fNumber >> 7) & 7;
        if ((position & 3) == 0)
            range = 0;
        else if ((position & 1) != 0)
            range >>= 1;
        if ((depth & Registers::deepVibratoBit) == 0) range >>= 1;
        vibratoOffset = (position & 4) != 0 ? -range : range;
    }
    const std::uint32_t base = static_cast<std::uint32_t>(((fNumber + vibratoOffset) << block) >> 1);
    state.phaseStep = ((base * doubledMultiplier[tableIndex(registers_.multiplier(op))]) >> 1) << phaseScale;

    const std::uint8_t split = seesDepthEarly(op, rhythm) ? earlySplit_ : registers_.byte(Registers::keyboardSplit);
    const int keyScale = block * 2 + ((fNumber >> ((split & noteSelectBit) != 0 ? 8 : 9)) & 1);
    const int rateScale = registers_.keyScaleRateOn(op) ? keyScale : keyScale >> 2;
    const auto effectiveRate = [rateScale](int rate) -> std::uint8_t {
        if (rate == 0) return 0;
        const int combined = rate * 4 + rateScale;
        return static_cast<std::uint8_t>(std::min(combined >> 2, 15) * 4 + (combined & 3));
    };
    const std::uint8_t attack = effectiveRate(registers_.attackRate(op));
    state.instantAttack = attack >= 60;
    state.stageRate[stageIndex(EnvelopeStage::attack)] = state.instantAttack ? 0 : attack;
    state.stageRate[stageIndex(EnvelopeStage::decay)] = effectiveRate(registers_.decayRate(op));
    const std::uint8_t release = effectiveRate(registers_.releaseRate(op));
    state.stageRate[stageIndex(EnvelopeStage::sustain)] = registers_.sustained(op) ? 0 : release;
    state.stageRate[stageIndex(EnvelopeStage::release)] = release;
    const int sustainLevel = registers_.sustainLevel(op);
    state.sustainBand = static_cast<std::uint8_t>(sustainLevel == 15 ? 31 : sustainLevel);

    const int fullKeyScale = std::max(0, keyScaleLevelBase[tableIndex(fNumber >> 6)] * 4 - 32 * (8 - block));
    state.attenuationBase = static_cast<std::uint16_t>(
        registers_.totalLevel(op) * 4 + (fullKeyScale >> keyScaleLevelShift[tableIndex(registers_.keyScaleLevel(op))]));
    state.tremoloMask = registers_.tremoloOn(op) ? 0xFF : 0;
    state.wave = &waveTable[tableIndex(registers_.waveform(op) * waveLength)];
    state.tremoloSource = tremoloViewOf(op, rhythm);
    state.amplitude = scaledAmplitude(state, shared_.tremolo[state.tremoloSource]);
    state.rate = pendingColumn;   // a changed key, rate or sustain level is looked at in the next sample
    maxRate_ = pendingColumn;
}

// The hi-hat and tom-tom, worked out in their own sample; the hi-hat sees the cymbal's phase of the sample
// before. Returns what they add to the mix.
template <Envelopes envelopes>
int Chip::hatAndTom(Clocks onTime, unsigned cymbalPhase) {
    Operator& hat = operatorAt(hiHat);
    const OperatorStep hatStep = stepOperator<envelopes>(hat, onTime.steps, *onTime.shared);
    const unsigned hatMetallic = metallic(hatStep.phaseIndex, cymbalPhase);
    // The die works the hi-hat out a whole sample after the snare's slot (15 slots on, where this order has it
    // 3 slots before), so it takes the noise bit that reaches the bottom a sample from now.
    const unsigned hatNoise = noiseBitAhead(noise_, hiHatSlot, slotsPerSample);
    const unsigned hatIndex = hatMetallic << 9 | ((hatMetallic ^ hatNoise) != 0 ? 0xD0 : 0x34);
    lastHatPhase_ = static_cast<std::uint16_t>(hatStep.phaseIndex);
    // The hi-hat and tom-tom feed nothing: the die keeps their channels' feedback history as it was when
    // rhythm mode began.
    const int hatOutput = operatorOutput(hat, hatIndex, hatStep.amplitude);
    Operator& tom = operatorAt(tomTom);
    const OperatorStep tomStep = stepOperator<envelopes>(tom, onTime.steps, *onTime.shared);
    const int tomOutput = operatorOutput(tom, tomStep.phaseIndex, tomStep.amplitude);
    // Each rhythm voice is counted twice.
    return 2 * ((hatOutput & hatStep.mixMask) + (tomOutput & tomStep.mixMask));
}

// The bass drum, snare and top cymbal, which run a sample late: worked out in the die's sample before,
// they see the hi-hat's phase of that sample.
template <Envelopes envelopes>
int Chip::lateDrums(Clocks late, unsigned hatPhase) {
    // Bass drum: an ordinary two-operator voice, except that in additive connection only the carrier sounds.
    Voice& drumVoice = voiceAt(bassDrumChannel);
    int unusedMask = 0;
    int drumMix = 0;
    const int drumModulation = runOperator<envelopes>(drumVoice.modulator, feedbackModulation(drumVoice), late.steps,
                                                      *late.shared, unusedMask);
    const int drum = runOperator<envelopes>(drumVoice.carrier, drumModulation & drumVoice.modulationMask, late.steps,
                                            *late.shared, drumMix);

    Operator& snare = operatorAt(snareDrum);
    const OperatorStep snareStep = stepOperator<envelopes>(snare, late.steps, *late.shared);
    const unsigned hat8 = bit(hatPhase, 8);
    const unsigned snareIndex = hat8 << 9 | (hat8 ^ noiseBitAhead(noise_, snareSlot, 0)) << 8;
    const int snareOutput = operatorOutput(snare, snareIndex, snareStep.amplitude);

    Operator& cymbal = operatorAt(topCymbal);
    const OperatorStep cymbalStep = stepOperator<envelopes>(cymbal, late.steps, *late.shared);
    const unsigned cymbalIndex = metallic(hatPhase, cymbalStep.phaseIndex) << 9 | 0x100;
    lastCymbalPhase_ = static_cast<std::uint16_t>(cymbalStep.phaseIndex);
    const int cymbalOutput = operatorOutput(cymbal, cymbalIndex, cymbalStep.amplitude);
    return 2 * ((drum & drumMix) + (snareOutput & snareStep.mixMask) + (cymbalOutput & cymbalStep.mixMask));
}

void Chip::refreshTremolo() {
    const auto value = [](int position, bool deep) {
        const int triangle = position <= tremoloPositions / 2 ? position : tremoloPositions - position;
        return static_cast<std::uint8_t>(triangle >> (deep ? 2 : 4));
    };
    const bool deep = registers_.deepTremolo();
    const std::array<std::uint8_t, 3> values{value(tremoloPosition_, deep),
                                             value(tremoloPosition_, (earlyRhythm_ & deepTremoloBit) != 0),
                                             value(lateTremoloPosition_, deep)};
    if (values == shared_.tremolo) return;
    shared_.tremolo = values;
    for (Voice& voice : voices_) {
        for (Operator* op : {&voice.modulator, &voice.carrier})
            op->amplitude = scaledAmplitude(*op, values[op->tremoloSource]);
    }
}

void Chip::scheduleClockEvent(std::uint32_t sample) {
    // A tremolo step reaches the late voices in the sample after.
    const std::uint32_t toTremolo =
        lateTremoloPosition_ != tremoloPosition_ ? 1 : ((sample + 1) | (tremoloStepSamples - 1)) - sample;
    const std::uint32_t toVibrato = (((sample + 2) | (vibratoStepSamples - 1)) - 1) - sample;
    nextClockEvent_ = sample + std::min(toTremolo, toVibrato);
}

void Chip::runClockEvents(std::uint32_t sample) {
    lateTremoloPosition_ = tremoloPosition_;
    if ((sample & (tremoloStepSamples - 1)) == tremoloStepSamples - 1) {
        tremoloPosition_ = static_cast<std::uint8_t>((tremoloPosition_ + 1) % tremoloPositions);
    }
    refreshTremolo();
    // The late envelopes take the vibrato step a sample after the others, at a tremolo event.
    const std::uint32_t vibratoPhase = sample & (vibratoStepSamples - 1);
    if (vibratoPhase == vibratoStepPhase || vibratoPhase == vibratoStepPhase + 1) {
        const bool late = vibratoPhase != vibratoStepPhase;
        if (late)
            lateVibratoPosition_ = vibratoPosition_;
        else
            vibratoPosition_ = static_cast<std::uint8_t>((vibratoPosition_ + 1) % vibratoPositions);
        for (int op = 0; op < operatorCount; ++op) {
            if (registers_.vibratoOn(op) && runsLate(op, registers_.rhythmMode()) == late) refreshOperator(op);
        }
    }
    scheduleClockEvent(sample);
}

void Chip::applyChannelWrite(int op) {
    Operator& state = operatorAt(op);
    state.key = withKey(state.key, keyFromChannel, registers_.keyOn(channelOfOperator(op)));
    refreshOperator(op);
}

void Chip::applyLateOperators() {
    for (std::uint32_t ops = std::exchange(lateOperators_, 0); ops != 0; ops &= ops - 1) {
        applyChannelWrite(std::countr_zero(ops));
    }
}

void Chip::applyHeldWrite(std::uint8_t reg, std::uint8_t value) {
    registers_.store(reg, value);
    if ((reg & 0xE0) == Registers::feedbackConnection)
        refreshChannel(reg & 0x0F);
    else
        refreshOperator(operatorAtOffset(reg & 0x1F));
}

inline void Chip::advanceClocks() {
    const std::uint32_t sample = sampleCount_++;
    const bool chores = chores_;
    if (chores) [[unlikely]] {
        chores_ = false;
        applyLateOperators();
        drain(held_, [this](std::uint8_t reg, std::uint8_t value) { applyHeldWrite(reg, value); });
    }
    if (sample == nextClockEvent_) [[unlikely]]
        runClockEvents(sample);

    // The envelope counter moves after each tick sample; the pair of samples that follows shares its value.
    if ((sample & 1) == envelopeTickParity) {
        const unsigned counter = envelopeCounter_ & envelopeCounterMask;
        const int zeros = counter == 0 ? 0 : std::countr_zero(counter) + 1;
        envelopeRowBase_ = static_cast<std::uint16_t>(envelopeRowIndex(false, zeros, static_cast<int>(counter & 3)));
        const std::uint32_t next = envelopeCounter_ + 1 + envelopeCarry_;
        envelopeCarry_ = next >> envelopeCounterBits;
        envelopeCounter_ = next & ((1u << envelopeCounterBits) - 1);
        envelopeRow_ = envelopeRowBase_;
    } else {
        envelopeRow_ = static_cast<std::uint16_t>(envelopeRowBase_ + envelopeRowIndex(true, 0, 0));
    }
    if (chores) [[unlikely]]
        drain(queued_, [this](std::uint8_t reg, std::uint8_t value) { land(reg, value); });
}

// A melodic channel whose operators are both silent at the bottom of the scale with nothing to step, and
// whose carrier has nothing held back, changes nothing the mix hears until a write or a clock event refreshes
// one of its operators. It rests: its samples are skipped, and worked out when it wakes.
void Chip::findResting() {
    const auto rests = [](const Operator& op) {
        return op.level == maxLevel && op.stage != EnvelopeStage::attack && op.rate == 0;
    };
    for (int channel = 0; channel < channelCount; ++channel) {
        const Voice& voice = voiceAt(channel);
        if ((resting_ >> channel & 1) != 0 || !rests(voice.modulator) || !rests(voice.carrier) || voice.lateMix != 0)
            continue;
        resting_ |= static_cast<std::uint16_t>(1u << channel);
        restingSince_[static_cast<std::size_t>(channel)] = sampleCount_ + 1;   // the sample after this one
    }
}

// Brings a resting channel up to the sample about to be generated: its carrier's phase moves on, and its
// modulator's phase and feedback history become what the skipped samples would have left.
void Chip::wake(int channel) {
    const auto bitOfChannel = static_cast<std::uint16_t>(1u << channel);
    if ((resting_ & bitOfChannel) == 0) return;
    resting_ &= static_cast<std::uint16_t>(~bitOfChannel);
    Voice& voice = voiceAt(channel);
    const std::uint32_t skipped = sampleCount_ - restingSince_[static_cast<std::size_t>(channel)];
    voice.carrier.phase += voice.carrier.phaseStep * skipped;
    Operator& modulator = voice.modulator;
    const std::uint32_t start = modulator.phase;
    const std::uint32_t step = modulator.phaseStep;
    const auto output = [&modulator](std::uint32_t phase, int modulation) {
        return operatorOutput(modulator, (phase >> phaseIndexShift) + static_cast<unsigned>(modulation),
                              modulator.amplitude);
    };
    // At the bottom of the scale every output is 0 or -1, so feedback can only move the phase index back
    // by one, and an output is fixed wherever that step does not change it. From the last two fixed outputs
    // (at least two samples into the rest, once the history holds only resting outputs) the rest follows;
    // without them, the whole rest is played out.
    const auto fixed = [&output](std::uint32_t phase) { return output(phase, 0) == output(phase, -1); };
    std::uint32_t from = 0;   // where the outputs are taken as fixed (the sample and the one before), or 0
    if (voice.feedbackFactor == 0) {
        from = skipped >= 3 ? skipped - 2 : 0;
    } else if (skipped > 3) {
        constexpr std::uint32_t lookBack = 16;
        for (std::uint32_t at = skipped - 1; at >= 3 && at + lookBack >= skipped; --at) {
            if (fixed(start + at * step) && fixed(start + (at - 1) * step)) {
                from = at;
                break;
            }
        }
    }
    if (from != 0) {
        // Two outputs fixed by the phase alone stand in for the history at `from + 1`.
        const int before = output(start + (from - 1) * step, 0);
        const int last = output(start + from * step, 0);
        modulator.output = static_cast<std::int16_t>(before);
        storeOutput(modulator, last);
        ++from;
    }
    modulator.phase = start + from * step;
    for (std::uint32_t at = from; at < skipped; ++at) {
        storeOutput(modulator, output(modulator.phase, feedbackModulation(voice)));
        modulator.phase += step;
    }
}

void Chip::wakeAll() {
    for (int channel = 0; channel < channelCount; ++channel) wake(channel);
}

void Chip::refreshMaxRate() {
    unsigned highest = 0;
#pragma GCC unroll 9
    for (const Voice& voice : voices_) {
        highest = std::max(highest, unsigned{voice.modulator.rate});
        highest = std::max(highest, unsigned{voice.carrier.rate});
    }
    maxRate_ = static_cast<std::uint8_t>(highest);
}

// Channels 0..5 and the five rhythm voices; the late voices follow the counters a sample late.
template <Envelopes envelopes>
int Chip::rhythmSample(Clocks onTime, Clocks late) {
    int mix = 0;
#pragma GCC unroll 6
    for (auto voice = voices_.begin(); voice != voices_.begin() + bassDrumChannel; ++voice) {
        mix += voiceSample<false, envelopes>(*voice, onTime);
    }
    const unsigned hatPhase = lastHatPhase_;
    mix += hatAndTom<envelopes>(onTime, operatorAt(topCymbal).phase >> phaseIndexShift);
    return mix + lateDrums<envelopes>(late, hatPhase);
}

// The sample in which a write switching rhythm mode reaches the die, which switches there already for slots
// 8..17 (the rest of the chip takes the write after it). Switched on: the late voices' first sample, this
// one in the die, is worked out in the next, and the carriers' outputs held back from the last melodic sample
// are heard. Switched off: the late voices' last sample is worked out, and then this one for channels 6..8 in
// melodic mode, their carriers' outputs held back for the next.
[[gnu::noinline]] int Chip::switchingSample(Clocks onTime) {
    int mix = 0;
    for (auto voice = voices_.begin(); voice != voices_.begin() + firstLateChannel; ++voice) {
        mix += voiceSample<false, Envelopes::check>(*voice, onTime);
    }
    const auto lateVoices = std::span(voices_).subspan(firstLateChannel);
    // For this sample the register file holds the mode these slots see; the write lands after it.
    const std::uint8_t landed = registers_.byte(Registers::rhythm);
    const auto switched = static_cast<std::uint8_t>(landed ^ Registers::rhythmModeBit);
    if (!registers_.rhythmMode()) {
        noise_ = noiseAfterSamples(noise_, sampleCount_ - noiseSample_);
        for (Voice& voice : lateVoices) mix += std::exchange(voice.lateMix, 0);
        registers_.store(Registers::rhythm, switched);
        refreshRoutes(hiHatChannel);
        refreshRoutes(tomTomChannel);
        // The die takes the cymbal's phase bits for the hi-hat only in rhythm mode: they are as the cymbal
        // left them when rhythm mode last ended.
        mix += hatAndTom<Envelopes::check>(onTime, lastCymbalPhase_);
    } else {
        const Clocks late{envelopeSchedule[lateEnvelopeRow_].data(), onTime.shared};
        mix += lateDrums<Envelopes::check>(late, lastHatPhase_);
        registers_.store(Registers::rhythm, switched);
        applyRhythmKeys();
        for (int channel = firstLateChannel; channel < channelCount; ++channel) refreshChannel(channel);
        for (Voice& voice : lateVoices) {
            voice.lateMix = 0;
            mix += voiceSample<true, Envelopes::check>(voice, onTime);
        }
    }
    registers_.store(Registers::rhythm, landed);
    noise_ = advancedNoise(advancedNoise(noise_, noiseBatch), noiseBatch);
    refreshMaxRate();
    return mix;
}

void Chip::generate(std::int16_t* out, std::size_t count) {
    for (std::size_t index = 0; index < count; ++index) {
        const Clocks onTime{envelopeSchedule[envelopeRow_].data(), &shared_};
        int mix = 0;
        if (mode_ == Mode::melodic) [[likely]] {
            const bool check = maxRate_ >= firstSteppingRate[envelopeRow_];
            if (resting_ == 0) {
                mix = check ? melodicSample<Envelopes::check, false>(voices_, onTime, 0)
                            : melodicSample<Envelopes::skip, false>(voices_, onTime, 0);
            } else {
                mix = check ? melodicSample<Envelopes::check, true>(voices_, onTime, resting_)
                            : melodicSample<Envelopes::skip, true>(voices_, onTime, resting_);
            }
            if (check && std::exchange(shared_.ratesMoved, false)) [[unlikely]] {
                refreshMaxRate();
                findResting();
            }
        } else if (mode_ == Mode::rhythm) {
            const Clocks late{envelopeSchedule[lateEnvelopeRow_].data(), onTime.shared};
            if (maxRate_ >= std::min(firstSteppingRate[envelopeRow_], firstSteppingRate[lateEnvelopeRow_]))
                [[unlikely]] {
                mix = rhythmSample<Envelopes::check>(onTime, late);
                if (std::exchange(shared_.ratesMoved, false)) refreshMaxRate();
            } else {
                mix = rhythmSample<Envelopes::skip>(onTime, late);
            }
            // One noise step a slot; the rhythm voices read it as it stands at their slots.
            noise_ = advancedNoise(advancedNoise(noise_, noiseBatch), noiseBatch);
            lateEnvelopeRow_ = envelopeRow_;
        } else {
            mix = switchingSample(onTime);
            lateEnvelopeRow_ = envelopeRow_;
        }
        advanceClocks();
        out[index] = static_cast<std::int16_t>(std::clamp(mix, -32768, 32767));
    }
}

}   // namespace opl2

/*
 * Plays a run of register writes one sample at a time. write() queues a write, and sample() plays
 * the channels from the registers as they stand, then calls advance(), which moves the clocks and
 * lands the queue for the next sample. The voices all go through play(), and calling it is what
 * moves an operator's phase and envelope on. In rhythm mode some operators run a sample behind;
 * the last... fields hold the clocks and registers they still have to see.
 */
#include "PlainChip.hpp"

#include <algorithm>
#include <bit>
#include <utility>

namespace opl2::testing {

namespace {

// Slots come in groups of six, three modulators and then their carriers. Operator 16 is in group 2
// with 16 % 3 = 1, so its channel is 2 * 3 + 1 = 7, and 16 % 6 = 4 makes it the carrier.
constexpr int channelOf(int op) { return op / operatorsPerGroup * 3 + op % 3; }
constexpr bool carrier(int op) { return op % operatorsPerGroup >= 3; }
constexpr int lastEnvelopeSlot = carrierOf(8);

// Folds the position into a triangle. A period of 13440 samples at 64 samples a position makes 210
// positions with the top at 105, which gives 105 >> 2 = 26 when deep and 105 >> 4 = 6 when
// shallow.
int tremoloFrom(int position, bool deep) {
    const int triangle = position <= tremoloPositions / 2 ? position : tremoloPositions - position;
    return triangle >> (deep ? 2 : 4);
}

// A 23-bit shift register whose new top bit is bit 0 xor bit 14, so 1 steps to 400000h. A state of
// 0 would stay 0, which is why noise_ starts at 1.
std::uint32_t noiseStep(std::uint32_t noise) {
    const std::uint32_t fresh = (noise ^ (noise >> 14)) & 1;
    return (noise >> 1) | (fresh << 22);
}

unsigned bitOf(unsigned value, int position) { return (value >> position) & 1; }

}   // namespace

// BDh and 08h are also copied at once, because sample(), play(), phaseStep() and keyed() read them
// before the queued write lands.
void PlainChip::write(std::uint8_t reg, std::uint8_t value) {
    queuedWrites_.push_back({reg, value});
    if (reg == Registers::rhythm) earlyRhythm_ = value;
    if (reg == Registers::keyboardSplit) earlySplit_ = value;
}

// A write as the chip takes it, at the end of the sample after it was made.
void PlainChip::land(std::uint8_t reg, std::uint8_t value) {
    const int group = reg & 0xE0;
    bool take = false;
    // Matched by exact address before the groups: BDh falls in group A0h, where its low nibble 13
    // would fail the channel check.
    if (reg == Registers::test || reg == Registers::keyboardSplit || reg == Registers::rhythm) {
        take = true;
    } else if ((group >= 0x20 && group <= 0x80) || group == Registers::waveSelect) {
        const int op = operatorAtOffset(reg & 0x1F);
        if (op < 0 || (group == Registers::waveSelect && !registers_.waveformSelectEnabled())) return;
        // The operators of channels 0..2 and the modulators of 3..5 (slots 0..8) take them a sample later, and
        // so do the operators that run late in rhythm mode.
        if (op < 9 || lateClocks(op))
            heldWrites_.push_back({reg, value});
        else
            registers_.store(reg, value);
        return;
    } else if (group == 0xA0) {
        take = (reg & 0x0F) < channelCount;
    } else if (group == 0xC0) {
        const int channel = reg & 0x1F;
        if (channel >= channelCount) return;
        // Feedback reaches channels 0..5 a sample later, the connection channels 0..2; in rhythm mode the
        // bass drum takes both a sample later.
        const bool drum = registers_.rhythmMode() && channel == 6;
        // Marks the bits that must wait. Writing 0Fh over 00h on channel 4 gives late = 0Eh, so
        // 01h is stored now and the whole 0Fh a sample later from heldWrites_.
        const int late = (channel < 6 || drum ? 0x0E : 0) | (channel < 3 || drum ? 0x01 : 0);
        if (late != 0) heldWrites_.push_back({reg, value});
        registers_.store(reg, static_cast<std::uint8_t>((registers_.byte(reg) & late) | (value & ~late)));
        return;
    }
    if (take) registers_.store(reg, value);
}

int PlainChip::frequencyRegisterSet(int op) const {
    return (!carrier(op) && channelOf(op) < 3) || lateClocks(op) ? 1 : 0;
}

// Entries 0..8 of lastFrequency_ are the low bytes and 9..17 the high ones, packed as in B0h.
// F-number 241h in block 4 with the key on is kept as 41h and 32h.
int PlainChip::fNumber(int op) const {
    const int channel = channelOf(op);
    if (frequencyRegisterSet(op) == 0) return registers_.fNumber(channel);
    return (lastFrequency_[tableIndex(9 + channel)] & 0x03) << 8 | lastFrequency_[tableIndex(channel)];
}

int PlainChip::block(int op) const {
    const int channel = channelOf(op);
    if (frequencyRegisterSet(op) == 0) return registers_.block(channel);
    return (lastFrequency_[tableIndex(9 + channel)] >> 2) & 7;
}

// One source is enough to hold the key. play() starts a note only from the release stage, so a
// second source joining a held key does not restart it.
bool PlainChip::keyed(int op) const {
    const int channel = channelOf(op);
    bool on = frequencyRegisterSet(op) == 0 ? registers_.keyOn(channel)
                                            : (lastFrequency_[tableIndex(9 + channel)] & 0x20) != 0;
    if (registers_.rhythmMode()) {
        const unsigned keys = registers_.rhythmKeys();
        if (channel == 6) on = on || (keys & 0x10) != 0;
        if (op == carrierOf(7)) on = on || (keys & 0x08) != 0;
        if (op == carrierOf(8)) on = on || (keys & 0x02) != 0;
    }
    // The hi-hat and tom-tom see BDh's keys as soon as it is written.
    if ((earlyRhythm_ & 0x20) != 0) {
        if (op == modulatorOf(7)) on = on || (earlyRhythm_ & 0x01) != 0;
        if (op == modulatorOf(8)) on = on || (earlyRhythm_ & 0x04) != 0;
    }
    return on;
}

// In rhythm mode the carriers of channels 6..8 and the bass drum's modulator follow the envelope counter,
// tremolo, vibrato and channel writes a sample late.
bool PlainChip::lateClocks(int op) const {
    return registers_.rhythmMode() && ((op >= carrierOf(6) && op <= lastEnvelopeSlot) || op == modulatorOf(6));
}

// Slots 8..17 see BDh's depth bits and 08h's keyboard split as soon as they are written, except the operators
// that run late in rhythm mode.
bool PlainChip::seesEarly(int op) const { return op >= 8 && !lateClocks(op); }

// Must be asked before play() moves the output history on. Two outputs of 4000 give 8000 >> 2 =
// 2000 at level 7 and 8000 >> 8 = 31 at level 1.
int PlainChip::feedback(int op) const {
    const int fb = registers_.feedback(channelOf(op));
    const PlainOperator& state = ops_[static_cast<std::size_t>(op)];
    return fb == 0 ? 0 : (state.output + state.previousOutput) >> (9 - fb);
}

// Phase step, vibrato included.
std::uint32_t PlainChip::phaseStep(int op) const {
    const int fnum = fNumber(op);
    int vibrato = 0;
    if (registers_.vibratoOn(op)) {
        const int position = lateClocks(op) ? lastVibratoPosition_ : vibratoPosition_;
        // The range is the F-number's top three bits, so subtracting it cannot go below zero. For
        // F-number 1023 it is 7, and position 1 makes it 3 when deep, 1 when shallow.
        int range = (fnum >> 7) & 7;
        if ((position & 3) == 0)
            range = 0;
        else if ((position & 1) != 0)
            range >>= 1;
        const bool deep = seesEarly(op) ? (earlyRhythm_ & 0x40) != 0 : registers_.deepVibrato();
        if (!deep) range >>= 1;
        vibrato = (position & 4) != 0 ? -range : range;
    }
    // The multipliers are stored doubled so that a half stays an integer, hence the last shift.
    // F-number 512 in block 4 gives 4096, and a doubled multiplier of 2 leaves it at 4096.
    const auto base = static_cast<std::uint32_t>(((fnum + vibrato) << block(op)) >> 1);
    return (base * doubledMultiplier[static_cast<std::size_t>(registers_.multiplier(op))]) >> 1;
}

// Attenuation and phase index are taken before the envelope and phase move, so a key-on met here
// is heard from the next sample. The output is returned even when heard is false, because it still
// serves as modulation and feedback; the callers leave it out of the mix.
PlainChip::Played PlainChip::play(int op, const Input& input) {
    PlainOperator& state = ops_[static_cast<std::size_t>(op)];
    const bool late = lateClocks(op);
    const int fnum = fNumber(op);
    const int oct = block(op);
    const std::uint32_t step = phaseStep(op);

    // Rates from the registers and the key scale.
    const bool split = ((seesEarly(op) ? earlySplit_ : registers_.byte(Registers::keyboardSplit)) & 0x40) != 0;
    const int keyScale = oct * 2 + ((fnum >> (split ? 8 : 9)) & 1);
    const int rateScale = registers_.keyScaleRateOn(op) ? keyScale : keyScale >> 2;
    // Joins rate and key scale into 0..63. Rate 15 with a scale of 15 makes 75, whose upper part
    // 18 is cut to 15 and whose low bits 3 stay: 63. Rate 0 ignores the key scale.
    const auto effective = [rateScale](int rate) {
        if (rate == 0) return 0;
        const int combined = rate * 4 + rateScale;
        return std::min(combined >> 2, 15) * 4 + (combined & 3);
    };
    const int attackRate = effective(registers_.attackRate(op));
    const bool instant = attackRate >= 60;
    const int releaseRate = effective(registers_.releaseRate(op));
    int rate = 0;
    switch (state.stage) {
    case EnvelopeStage::attack: rate = instant ? 0 : attackRate; break;
    case EnvelopeStage::decay: rate = effective(registers_.decayRate(op)); break;
    case EnvelopeStage::sustain: rate = registers_.sustained(op) ? 0 : releaseRate; break;
    case EnvelopeStage::release: rate = releaseRate; break;
    }
    // Levels are compared in bands of 16, so sustain level 4 is met at 64..79, while 15 means band
    // 31, from 496 up.
    const int band = registers_.sustainLevel(op) == 15 ? 31 : registers_.sustainLevel(op);

    // This sample's attenuation, from the level before its step.
    const bool deepTremolo = seesEarly(op) ? (earlyRhythm_ & 0x80) != 0 : registers_.deepTremolo();
    const int tremolo = tremoloFrom(late ? lastTremoloPosition_ : tremoloPosition_, deepTremolo);
    const int keyScaleLevel = std::max(0, keyScaleLevelBase[static_cast<std::size_t>(fnum >> 6)] * 4 - 32 * (8 - oct));
    const int attenuation =
        std::min(state.level + registers_.totalLevel(op) * 4 +
                     (keyScaleLevel >> keyScaleLevelShift[static_cast<std::size_t>(registers_.keyScaleLevel(op))]) +
                     (registers_.tremoloOn(op) ? tremolo : 0),
                 maxLevel);

    // The envelope's rules, every sample.
    const bool on = keyed(op);
    const int code = envelopeSchedule[static_cast<std::size_t>(late ? lastRow_ : row_)][static_cast<std::size_t>(rate)];
    const unsigned phaseIndex = input.overridePhase ? input.phaseIndex : state.phase >> 9;
    bool heard = true;
    // ~level is -level - 1, so a step takes a share of what is left and at least 1: with code 1,
    // 511 goes to 447 and 1 to 0. Code 0 must be skipped, since a shift by 4 would still move the
    // level.
    if (state.stage == EnvelopeStage::attack) {
        if (state.level == 0)
            state.stage = EnvelopeStage::decay;
        else if (on && code != 0)
            state.level += ~state.level >> (4 - code);
    } else if (state.stage == EnvelopeStage::release && on) {
        state.phase = 0;
        if (instant) state.level = 0;
        state.stage = EnvelopeStage::attack;
    } else {
        // The sample that meets the band changes the stage without a level step. The test is for
        // equality, so a level already past the band goes on decaying.
        const bool reached = state.stage == EnvelopeStage::decay && (state.level >> 4) == band;
        if (reached) state.stage = EnvelopeStage::sustain;
        if (state.level >= silentLevel) {
            state.level = maxLevel;
            heard = false;
        } else if (!reached) {
            state.level += (1 << code) >> 1;
        }
    }
    // Set after the step, so the sample in which the key goes up still moves at the old stage's
    // rate.
    if (!on) state.stage = EnvelopeStage::release;
    state.phase = (state.phase + step) & ((1u << phaseBits) - 1);

    // Modulation may be negative: the unsigned sum wraps and the mask, which needs a power of two,
    // brings it back, so index 0 with -1 reads the last entry.
    const int wave = waveTable[static_cast<std::size_t>(registers_.waveform(op) * waveLength) +
                               ((phaseIndex + static_cast<unsigned>(input.modulation)) & (waveLength - 1))];
    const int output = linearTable[static_cast<std::size_t>(wave + 8 * attenuation)];
    if (input.feedsBack) {
        state.previousOutput = state.output;
        state.output = output;
    }
    return {output, heard};
}

int PlainChip::melodicVoice(int channel) {
    const bool additive = registers_.additive(channel);
    const Played modulator = play(modulatorOf(channel), {.modulation = feedback(modulatorOf(channel))});
    const Played carrierPlayed = play(carrierOf(channel), {.modulation = additive ? 0 : modulator.output});
    const int heardCarrier = carrierPlayed.heard ? carrierPlayed.output : 0;
    const int mix = additive && modulator.heard ? modulator.output : 0;
    // The carriers of channels 6..8 reach the output a sample late.
    if (channel >= 6) return mix + std::exchange(heldCarrier_[static_cast<std::size_t>(channel)], heardCarrier);
    return mix + heardCarrier;
}

std::int16_t PlainChip::sample() {
    int mix = 0;
    const bool rhythm = registers_.rhythmMode();
    // A write switching rhythm mode reaches channels 6..8 in the sample it is made for.
    const bool switching = rhythm != ((earlyRhythm_ & 0x20) != 0);
    for (int channel = 0; channel < (rhythm || switching ? 6 : channelCount); ++channel) mix += melodicVoice(channel);
    if (switching) {
        mix += switchingSample();
    } else if (rhythm) {
        // The noise is stepped to slot 13 for the hi-hat, 3 more to 16 for the snare, and 2 to
        // complete 18. The late voices belong to the sample before, so lastHatPhase_ must be read
        // before hatAndTom() replaces it.
        int sum = lateBassDrum();
        stepNoise(13);
        const unsigned hatPhase = lastHatPhase_;
        sum += hatAndTom(ops_[static_cast<std::size_t>(carrierOf(8))].phase >> 9);
        stepNoise(3);
        sum += lateSnareAndCymbal(hatPhase);
        stepNoise(2);
        mix += 2 * sum;
    } else {
        stepNoise(operatorCount);
    }
    advance();
    return static_cast<std::int16_t>(std::clamp(mix, -32768, 32767));
}

// Covers the one sample in which a mode switch is written but not landed. Switching on, the four
// late operators sit out, as they run one behind from the next sample; switching off, they play
// twice, first to catch up and then in melodic mode.
int PlainChip::switchingSample() {
    int mix = 0;
    int drums = 0;
    if (!registers_.rhythmMode()) {
        // On: the carriers' last melodic outputs are heard; the late voices start in the next sample. The
        // hi-hat sees the cymbal's phase as rhythm mode last left it.
        for (int channel = 6; channel < channelCount; ++channel)
            mix += std::exchange(heldCarrier_[static_cast<std::size_t>(channel)], 0);
        stepNoise(13);
        drums += hatAndTom(lastCymbalPhase_);
        stepNoise(5);
        return mix + 2 * drums;
    }
    // Off: the late voices' last sample, then channels 6..8 in melodic mode.
    drums += lateBassDrum();
    stepNoise(16);
    drums += lateSnareAndCymbal(lastHatPhase_);
    stepNoise(2);
    const std::uint8_t landed = registers_.byte(Registers::rhythm);
    // Clears the mode bit for a moment so that keyed() and lateClocks() treat channels 6..8 as
    // melodic. It is put back because the queued writes must still land under the old mode.
    registers_.store(Registers::rhythm, static_cast<std::uint8_t>(landed & ~0x20));
    for (int channel = 6; channel < channelCount; ++channel) {
        heldCarrier_[static_cast<std::size_t>(channel)] = 0;
        mix += melodicVoice(channel);
    }
    registers_.store(Registers::rhythm, landed);
    return mix + 2 * drums;
}

void PlainChip::stepNoise(int steps) {
    for (int step = 0; step < steps; ++step) noise_ = noiseStep(noise_);
}

unsigned PlainChip::metallic(unsigned hat, unsigned cymbal) {
    return (bitOf(hat, 2) ^ bitOf(hat, 7)) | (bitOf(hat, 3) ^ bitOf(cymbal, 5)) | (bitOf(cymbal, 3) ^ bitOf(cymbal, 5));
}

int PlainChip::lateBassDrum() {
    const Played drumModulator = play(modulatorOf(6), {.modulation = feedback(modulatorOf(6))});
    const Played drum = play(carrierOf(6), {.modulation = registers_.additive(6) ? 0 : drumModulator.output});
    return drum.heard ? drum.output : 0;
}

// With the noise stepped to the hi-hat's slot.
int PlainChip::hatAndTom(unsigned cymbalPhase) {
    const unsigned hatPhase = ops_[static_cast<std::size_t>(modulatorOf(7))].phase >> 9;
    // The metallic bit picks the half of the wave and the noise bit the spot: 0 and 0 give 34h, 0
    // and 1 D0h, 1 and 0 2D0h, 1 and 1 234h.
    const unsigned hatMetal = metallic(hatPhase, cymbalPhase);
    // The hi-hat takes the noise bit 18 steps on: a whole sample after the snare's slot in the die's order.
    const unsigned hatNoise = (noise_ >> 18) & 1;
    // Neither feeds its channel's feedback history, which keeps what it had when rhythm mode began.
    const Played hat = play(modulatorOf(7), {.overridePhase = true,
                                             .phaseIndex = hatMetal << 9 | ((hatMetal ^ hatNoise) != 0 ? 0xD0 : 0x34),
                                             .feedsBack = false});
    const Played tom = play(modulatorOf(8), {.feedsBack = false});
    lastHatPhase_ = hatPhase;
    return (hat.heard ? hat.output : 0) + (tom.heard ? tom.output : 0);
}

// With the noise stepped to the snare's slot; the snare and cymbal see the hi-hat's phase of their sample.
int PlainChip::lateSnareAndCymbal(unsigned hatPhase) {
    const unsigned cymbalPhase = ops_[static_cast<std::size_t>(carrierOf(8))].phase >> 9;
    const unsigned hat8 = bitOf(hatPhase, 8);
    const Played snare =
        play(carrierOf(7), {.overridePhase = true, .phaseIndex = hat8 << 9 | (hat8 ^ (noise_ & 1)) << 8});
    const Played cymbal =
        play(carrierOf(8), {.overridePhase = true, .phaseIndex = metallic(hatPhase, cymbalPhase) << 9 | 0x100});
    lastCymbalPhase_ = cymbalPhase;
    return (snare.heard ? snare.output : 0) + (cymbal.heard ? cymbal.output : 0);
}

// The order matters: held writes are stored and cleared before land() can add new ones, the copies
// for the late operators are taken before their sources change, and the queue lands last, so the
// copies still show the sample just played.
void PlainChip::advance() {
    const std::uint32_t n = sample_++;
    for (const auto& [reg, value] : heldWrites_) registers_.store(reg, value);
    heldWrites_.clear();
    lastTremoloPosition_ = tremoloPosition_;
    lastRow_ = row_;
    for (int channel = 0; channel < channelCount; ++channel) {
        lastFrequency_[static_cast<std::size_t>(channel)] =
            static_cast<std::uint8_t>(registers_.fNumber(channel) & 0xFF);
        lastFrequency_[static_cast<std::size_t>(9 + channel)] =
            static_cast<std::uint8_t>((registers_.fNumber(channel) >> 8) | registers_.block(channel) << 2 |
                                      (registers_.keyOn(channel) ? 0x20 : 0));
    }
    if ((n & 63) == 63) tremoloPosition_ = (tremoloPosition_ + 1) % tremoloPositions;
    // The position moves one sample before the 1024 boundary and the late copy at the boundary
    // itself.
    if ((n & 1023) == 1022) vibratoPosition_ = (vibratoPosition_ + 1) % vibratoPositions;
    if ((n & 1023) == 1023) lastVibratoPosition_ = vibratoPosition_;
    if ((n & 1) == 0) {
        const unsigned counter = envelopeCounter_ & 0x1FFF;
        // Counts up to the lowest set bit: a counter of 1 gives 1, 8 gives 4, and 0, which has
        // none, gives 0. The counter moves on even samples; odd ones just shift the row.
        const int zeros = counter == 0 ? 0 : std::countr_zero(counter) + 1;
        row_ = envelopeRowIndex(false, zeros, static_cast<int>(counter & 3));
        // The carry out of 18 bits joins the next step, so after 3FFFFh come 0 and then 2.
        const std::uint32_t next = envelopeCounter_ + 1 + envelopeCarry_;
        envelopeCarry_ = next >> 18;
        envelopeCounter_ = next & 0x3FFFF;
    } else {
        row_ += envelopeRowIndex(true, 0, 0);
    }
    for (const auto& [reg, value] : queuedWrites_) land(reg, value);
    queuedWrites_.clear();
}

}   // namespace opl2::testing

// An emulated Yamaha YM3812 (OPL2): register writes in, signed 16-bit mono samples out at the chip's own rate.
// Depends on nothing else in the tree. The whole chip is one copyable value with no heap; its only pointers
// lead into the constant tables, never into itself.
//
// For the host: the output is the chip's digital sum, unfiltered. After every register 20h..F5h has been
// written 0, voices that were sounding freeze at their level with their phase stopped, so the output rests
// at a constant that need not be zero; a real card's output capacitor blocks it. Put a DC-blocking stage
// after the chip. The output is the linear 16-bit sum, before the chip's own floating-point DAC format. Not
// emulated: timers, status and CSM (no read port here), the test register's bits, and the die's aliases of
// unused channel registers.
//
// Write timing. A register write is taken in the sample after the next generated one, as the die takes a
// write made during a sample, except where the die sees it earlier or later:
//   - BDh's depth bits, 08h's keyboard split and BDh's hi-hat and tom-tom keys reach operators 8..17 in the
//     next generated sample (the die reads them live);
//   - frequency and key writes reach the modulators of channels 0..2 a sample after their carriers;
//   - operator registers (20h..95h, E0h..F5h) reach the operators of channels 0..2 and the modulators of 3..5
//     a sample after the others;
//   - C0h..C8h: feedback reaches channels 0..5 and the connection channels 0..2 a sample after the others;
//   - in rhythm mode the bass drum's modulator and the carriers of channels 6..8 run a sample late: they take
//     frequency, key and operator writes a sample late as well, the bass drum both fields of C6h, and they
//     see the depth bits and keyboard split with the rest of the chip.
// A write switching rhythm mode reaches channels 6..8 in the next generated sample already, as the die
// switches its slots 8..17 there.
//
// Where that sits on the die: its writes land at the register's slot, so which sample first shows a write
// depends on when within the 72 clocks its data arrives. The die takes a write in the sample that follows
// only while the data arrives within a window about four master clocks wide, 26 to 29 clocks after the die
// hands the previous sample to its output (counting from the clock in which the hand-over is seen); this chip
// behaves as the die does for data arriving there. Outside the window some operators take the write a
// sample later. Writes must also be at least two samples apart: one sample apart is faster than the die
// accepts, and it drops or delays some of them (level errors up to 20 dB). Give a voice's operator settings
// a sample before its key-on, and restart a note with its key-off and key-on in different samples. Reset
// leaves the counters as the die has them when its LFO divider starts from zero at that hand-over: envelope
// counter 1, tremolo one step on, vibrato at 0; the noise register starts at 1 (the die keeps its own through
// reset, so a comparison sets the die's to match).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "opl2/Registers.hpp"
#include "opl2/Tables.hpp"

namespace opl2 {

// The chip's clock: its crystal and the master clocks each output sample takes. Everything else that
// counts chip samples (the hosts' timeline, resamplers, file headers) derives from these two.
constexpr std::uint32_t masterClockHz = oplregs::cardClockHz;
constexpr std::uint32_t clocksPerSample = 72;   // output rate masterClockHz / 72 ≈ 49,715.9 Hz

enum class EnvelopeStage : std::uint8_t { attack, decay, sustain, release };

// What an operator's key input is made of; any set bit keys it on.
constexpr std::uint8_t keyFromChannel = 1;
constexpr std::uint8_t keyFromRhythm = 2;

// One operator's state. The envelope is evaluated in full only in samples where its level steps or where a
// stage change or key change may be due (rate = pendingColumn); every other sample reuses the cached values.
struct Operator {
    std::uint32_t phase = 0;       // 19-bit accumulator in the top bits, so it wraps with the integer
    std::uint32_t phaseStep = 0;   // per-sample increment (vibrato included), scaled the same way
    const std::int16_t* amplitude = &linearTable[8 * maxLevel];   // linearTable at this sample's attenuation × 8
    std::uint16_t level = maxLevel;                               // envelope level, 0 loudest
    std::uint16_t attenuationBase = 0;                            // 4 × TL + key-scale level, in envelope units
    const std::uint16_t* wave = waveTable.data();                 // the selected waveform's row of waveTable
    std::int32_t mixMask = 0;     // routeMask while the envelope sounds, 0 once it is silent
    std::int32_t routeMask = 0;   // -1 where this operator is heard: connection, rhythm role, channel mask
    EnvelopeStage stage = EnvelopeStage::release;
    std::uint8_t rate = 0;   // envelopeSchedule column: the current stage's rate, or pendingColumn
    std::uint8_t key = 0;
    std::array<std::uint8_t, 4> stageRate{};   // effective rate per stage; 0: the level holds
    bool instantAttack = false;                // attack rate_hi 15: the level jumps to 0 at key-on
    std::uint8_t sustainBand = 0;              // level / 16 at which decay turns to sustain
    std::uint8_t tremoloMask = 0;              // 0xFF when tremolo applies
    std::uint8_t tremoloSource = 0;            // which of the chip's tremolo values this operator sees (TremoloView)
    std::int16_t output = 0;                   // this sample's output, then the previous sample's
    std::int32_t recentSum = 0;                // sum of the last two outputs, for a modulator's feedback
};

// A channel: its two operators and how they are connected.
struct Voice {
    Operator modulator;
    Operator carrier;
    // Feedback modulation = (modulator.recentSum × feedbackFactor) >> 16, the same as recentSum >> (9 − FB),
    // and 0 for FB 0.
    std::int32_t feedbackFactor = 0;
    std::int32_t modulationMask = -1;   // 0 in additive connection: the carrier is not modulated
    std::int32_t lateMix = 0;           // channels 6..8: the carrier's output held back for the next sample
};

// Registers written and not yet taken, one bit each, with their latest values.
struct RegisterQueue {
    std::array<std::uint64_t, 4> written{};
    std::array<std::uint8_t, 256> values{};

    void put(std::uint8_t reg, std::uint8_t value) {
        values[reg] = value;
        written[reg >> 6] |= std::uint64_t{1} << (reg & 63);
    }
    bool holds(std::uint8_t reg) const { return (written[reg >> 6] >> (reg & 63) & 1) != 0; }
    bool empty() const { return (written[0] | written[1] | written[2] | written[3]) == 0; }
};

// Whether a sample looks at the envelopes at all: in most samples no operator's rate steps (see
// firstSteppingRate), and the whole check is skipped.
enum class Envelopes { skip, check };

// What the operators' envelopes share in a sample: the tremolo attenuations they read (one per operator's
// view of them, see Operator::tremoloSource), and a note that an envelope's full rules ran, which may have
// moved its rate.
struct EnvelopeShared {
    std::array<std::uint8_t, 3> tremolo{};
    bool ratesMoved = false;
};

// The counter state an operator sees in a sample: its envelope schedule row, and the shared state.
struct Clocks {
    const std::uint8_t* steps;
    EnvelopeShared* shared;
};

// How far a channel has fallen from its full loudness, as its envelopes stand after the last generated
// sample: for a host that watches notes fade (the piano roll). Over the operators heard in the output (the
// channel mask counts), `depth` is the least attenuation among them (envelope level, total level and key
// scaling) less the least they would have with their envelopes at full, in envelope steps of 0.1875 dB;
// `full` is that least attenuation with the envelopes at full (total level and key scaling alone), so
// that a host can judge a fall in total level (a volume fade) too; `rising` says that one of them is
// keyed and still climbing in its attack.
struct ChannelFade {
    int depth = maxLevel;
    int full = maxLevel;
    bool rising = false;
};

class Chip {   // plain fixed-size state, copyable, no allocation
public:
    Chip() { reset(); }

    void reset();                                          // power-on state
    void write(std::uint8_t reg, std::uint8_t value);      // taken after the next generated sample (see above)
    void generate(std::int16_t* out, std::size_t count);   // signed 16-bit mono at the chip's rate
    void setChannelMask(
        std::uint16_t mask);   // bit n set: melodic channel n audible (default all); for per-channel stems
    ChannelFade fadeOf(int channel) const;   // reads the state, changes nothing

private:
    void refreshMaxRate();
    void findResting();
    void wake(int channel);
    void wakeAll();
    template <Envelopes envelopes>
    int rhythmSample(Clocks onTime, Clocks late);
    template <Envelopes envelopes>
    int hatAndTom(Clocks onTime, unsigned cymbalPhase);
    template <Envelopes envelopes>
    int lateDrums(Clocks late, unsigned hatPhase);
    int switchingSample(Clocks onTime);
    template <class Take>
    void drain(RegisterQueue& queue, Take take);
    void advanceClocks();
    void runClockEvents(std::uint32_t sample);
    void scheduleClockEvent(std::uint32_t sample);
    void applyChannelWrite(int op);
    void applyLateOperators();
    void applyHeldWrite(std::uint8_t reg, std::uint8_t value);
    void applyEarlyRhythm(std::uint8_t value);
    void refreshMode();
    void applyEarlySplit(std::uint8_t value);
    void land(std::uint8_t reg, std::uint8_t value);

    Operator& operatorAt(int op);
    Voice& voiceAt(int channel) { return voices_[static_cast<std::size_t>(channel)]; }
    void refreshOperator(int op);
    void refreshChannel(int channel);
    void refreshAll();
    void refreshTremolo();
    void refreshRoutes(int channel);
    void applyRhythmKeys();

    Registers registers_;
    std::array<Voice, channelCount> voices_{};
    std::uint32_t sampleCount_ = 0;       // samples since reset, modulo 2^32 (only its low 10 bits matter)
    std::uint32_t envelopeCounter_ = 0;   // 18 bits, advancing every second sample; the schedule reads 13
    std::uint32_t envelopeCarry_ = 0;     // the counter's carry out, added in its next step
    std::uint16_t envelopeRowBase_ = 0;   // envelopeSchedule row of the counter's value, before the tick offset
    std::uint16_t envelopeRow_ = 0;       // envelopeSchedule row of the sample to generate
    std::uint16_t lateEnvelopeRow_ = 0;   // in rhythm mode the previous sample's, for the voices that run late
    std::uint32_t nextClockEvent_ = 0;    // sample count at whose end a tremolo or vibrato step is due
    std::uint8_t tremoloPosition_ = 0;
    std::uint8_t lateTremoloPosition_ = 0;   // the previous sample's, for the voices that run late
    EnvelopeShared shared_;                  // attenuation added where tremolo applies, per TremoloView
    std::uint8_t vibratoPosition_ = 0;
    std::uint8_t lateVibratoPosition_ = 0;   // the previous sample's, for the same voices
    std::uint32_t noise_ = 1;                // 23-bit shift register for the rhythm voices
    std::uint32_t noiseSample_ = 0;          // in melodic mode: the sample count noise_ stands at
    std::uint16_t lastHatPhase_ = 0;         // the hi-hat's phase index in the last sample, for the snare and cymbal
    std::uint16_t lastCymbalPhase_ = 0;      // the cymbal's phase index when it last played in rhythm mode
    std::uint32_t lateOperators_ =
        0;   // operators that take their channel's last frequency/key write after this sample
    std::uint16_t channelMask_ = oplregs::allChannels;
    // Never below the highest envelopeSchedule column any operator is at; kept in melodic mode only, as
    // leaving rhythm mode refreshes every operator.
    std::uint8_t maxRate_ = pendingColumn;
    RegisterQueue queued_;           // registers written since the last sample
    RegisterQueue held_;             // landed writes that some operators take a sample later
    std::uint8_t earlyRhythm_ = 0;   // BDh as the early slots see it: the latest value written
    std::uint8_t earlySplit_ = 0;    // 08h likewise
    // Which per-sample work runs: melodic, rhythm mode, or the sample in which a write switching rhythm mode
    // reaches the late slots (landed and written modes differ).
    enum class Mode : std::uint8_t { melodic, rhythm, switching };
    Mode mode_ = Mode::melodic;
    std::uint16_t resting_ = 0;   // melodic channels whose samples are skipped (see Chip::findResting)
    std::array<std::uint32_t, channelCount> restingSince_{};   // each one's first skipped sample
    bool chores_ = false;   // queued or held writes, or a repeated sample, to see to after this one
};

}   // namespace opl2

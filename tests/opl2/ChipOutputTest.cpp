// The chip's output against the reference emulators' sequences, and what a listener would measure of it:
// pitch, waveform shapes, level, silence, per-channel stems and register gating.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "ChipFixture.hpp"

namespace opl2::testing {
namespace {

// One run of the chip: the setup writes come first, then a single key-on write, then the samples
// the output must match exactly. The key-on stays out of the setup so that the test can render
// some samples before it.
struct ReferenceCase {
    const char* name;
    RegisterList setup;
    // Register and value. Bit 5 of B0h to B8h is the key-on bit: plainSineKeyOn sets B0h to 0x12
    // in its setup and then to 0x32, the same block 4 and F-number high bits with the key down.
    std::pair<std::uint8_t, std::uint8_t> keyOn;
    std::vector<std::int16_t> expected;   // from the sample in which the key-on takes effect
};

// Sequences from the die-level model (nukeykt's YM3812-LLE, recorded as DieSequenceTest.cpp describes); all but
// the last are also what Nuked-OPL3 v1.8 gives in OPL2 mode.
const std::vector<ReferenceCase>& referenceCases() {
    // A channel 3 voice in which only the modulator, at operator offset 08h, is heard. The carrier
    // at 0Bh has attack rate 0 and total level 3Fh, so it adds nothing, and the sequences show the
    // modulator's self-feedback alone. C3h is left out because it is what differs from case to
    // case.
    static const RegisterList feedbackSetup{{0x01, 0x20}, {0x28, 0x21}, {0x48, 0x00}, {0x68, 0xF0},
                                            {0x88, 0x0F}, {0x2B, 0x21}, {0x4B, 0x3F}, {0x6B, 0x00},
                                            {0x8B, 0x0F}, {0xEB, 0x01}, {0xA3, 0x00}};
    // Completes the setup with C3h: bit 0 set adds the modulator straight to the output, and the
    // feedback amount sits in bits 1 to 3. Feedback 5 gives 0x01 + 10 = 0x0B, feedback 7 gives
    // 0x0F.
    const auto withFeedback = [](int feedback) {
        // Works on a copy, since feedbackSetup is static and shared by the eight feedback cases;
        // appending to it directly would pile up C3h writes.
        RegisterList setup = feedbackSetup;
        setup.push_back({0xC3, static_cast<std::uint8_t>(0x01 + 2 * feedback)});
        return setup;
    };
    // Built once, on the first call. Being static, it also outlives the function, which the
    // returned reference depends on.
    static const std::vector<ReferenceCase> cases{
        {"plainSineKeyOn",
         {{0x01, 0x20},
          {0x60, 0x00},
          {0xE0, 0x01},
          {0x23, 0x21},
          {0x43, 0x00},
          {0x63, 0xF0},
          {0x83, 0x00},
          {0xC0, 0x00},
          {0xA0, 0x44},
          {0xB0, 0x12}},
         {0xB0, 0x32},
         {0,    238,  463,  686,  906,  1126, 1342, 1550, 1760, 1961, 2156, 2344,
          2522, 2700, 2866, 3016, 3184, 3316, 3444, 3558, 3666, 3756, 3838, 3912}},
        {"feedback0",
         withFeedback(0),
         {0xB3, 0x32},
         {0, 213, 413, 612, 809, 1005, 1198, 1387, 1575, 1760, 1935, 2110, 2282, 2442, 2600, 2752}},
        {"feedback1",
         withFeedback(1),
         {0xB3, 0x32},
         {0, 213, 413, 662, 906, 1150, 1387, 1596, 1828, 2048, 2258, 2442, 2642, 2812, 2984, 3132}},
        {"feedback2",
         withFeedback(2),
         {0xB3, 0x32},
         {0, 213, 437, 736, 1030, 1317, 1623, 1893, 2174, 2422, 2656, 2880, 3082, 3262, 3416, 3558}},
        {"feedback3",
         withFeedback(3),
         {0xB3, 0x32},
         {0, 213, 487, 858, 1317, 1779, 2282, 2736, 3132, 3444, 3676, 3838, 3944, 4008, 4052, 4074}},
        {"feedback4",
         withFeedback(4),
         {0xB3, 0x32},
         {0, 213, 563, 1198, 2088, 3132, 3932, 4052, 3838, 3786, 3786, 3726, 3666, 3606, 3558, 3510}},
        {"feedback5",
         withFeedback(5),
         {0xB3, 0x32},
         {0, 213, 736, 2004, 3870, 2442, 1690, 3828, 2422, 1221, 3880, 2462, 487, 4008, 2736, -737}},
        {"feedback6",
         withFeedback(6),
         {0xB3, 0x32},
         {0, 213, 1052, 3676, -2585, 3606, 3596, -1646, 3880, 3408, -810, 2344, 4008, -2843, 4084, 4052}},
        {"feedback7",
         withFeedback(7),
         {0xB3, 0x32},
         {0, 213, 1690, 312, -513, -264, -3193, 3954, 4084, 833, 4020, 4052, 1623, 338, -2157, -3617}},
        {"twoOperatorFm",
         {{0x01, 0x20},
          {0x28, 0x22},
          {0x48, 0x10},
          {0x68, 0xF0},
          {0x88, 0x0F},
          {0x2B, 0x21},
          {0x4B, 0x00},
          {0x6B, 0xF0},
          {0x8B, 0x0F},
          {0xC3, 0x06},
          {0xA3, 0x00}},
         {0xB3, 0x32},
         {0,    2584, 4008, 3454, 980,  -1737, -3677, -4041, -3229, -1804,
          -364, 858,  1736, 2258, 2544, 2584,  2482,  2156,  1623,  809}},
        // The same voice on channel 0, where the die hands the key-on to the modulator a sample after the carrier.
        {"twoOperatorFmChannel0",
         {{0x01, 0x20},
          {0x20, 0x22},
          {0x40, 0x10},
          {0x60, 0xF0},
          {0x80, 0x0F},
          {0x23, 0x21},
          {0x43, 0x00},
          {0x63, 0xF0},
          {0x83, 0x0F},
          {0xC0, 0x06},
          {0xA0, 0x00}},
         {0xB0, 0x32},
         {0, 213, 2736, 4040, 3344, 785, -1915, -3757, -4009, -3101}},
    };
    return cases;
}

// Each case gets a fresh chip, so no phase, envelope or feedback history carries over from the
// case before it.
TEST(ChipOutput, MatchesReferenceSequencesAfterKeyOn) {
    for (const auto& testCase : referenceCases()) {
        SCOPED_TRACE(testCase.name);
        Chip chip;
        writeAll(chip, testCase.setup);
        render(chip, 5);   // the key stays off a few samples first, as on the reference runs
        chip.write(testCase.keyOn.first, testCase.keyOn.second);
        render(chip, 1);   // the sample in which the chip takes the write
        // Compares whole vectors, so the length must agree as well as each value. There is no
        // tolerance: one sample of delay or one unit of rounding fails the case.
        EXPECT_EQ(render(chip, testCase.expected.size()), testCase.expected);
    }
}

// Both runs use the same voice and pitch on fresh chips, so any difference between them comes from
// the channel alone.
TEST(ChipOutput, ChannelSixReachesTheMixOneSampleLate) {
    // The same plain voice keyed on channel 3 and on channel 6; on the die channel 6's sum arrives a sample late.
    const auto play = [](int channel) {
        Chip chip;
        const auto modulator = static_cast<std::uint8_t>(operatorOffset(modulatorOf(channel)));
        const auto carrier = static_cast<std::uint8_t>(operatorOffset(carrierOf(channel)));
        // The modulator is turned down to total level 3Fh, and connection bit 0 in C0h keeps it
        // from modulating the carrier, which leaves a plain carrier sine. The B0h write with the
        // key-on bit comes last, once the rest of the voice is in place.
        writeAll(chip, {{0x01, 0x20},
                        {static_cast<std::uint8_t>(0x40 + modulator), 0x3F},
                        {static_cast<std::uint8_t>(0xE0 + modulator), 0x01},
                        {static_cast<std::uint8_t>(0x20 + carrier), 0x21},
                        {static_cast<std::uint8_t>(0x60 + carrier), 0xF0},
                        {static_cast<std::uint8_t>(0xC0 + channel), 0x01},
                        {static_cast<std::uint8_t>(0xA0 + channel), 0x44},
                        {static_cast<std::uint8_t>(0xB0 + channel), 0x32}});
        return render(chip, 200);
    };
    const auto onTime = play(3);
    const auto late = play(6);
    EXPECT_EQ(late[0], 0);
    // Checks late[k + 1] == onTime[k] for k from 0 to 198. The last on-time sample is dropped
    // because its partner would be late[200], one past the end.
    EXPECT_TRUE(std::equal(onTime.begin(), onTime.end() - 1, late.begin() + 1));
}

// Measured over many periods of a steady note, so a wrong multiplier or F-number step shows as a
// frequency error even where single samples look plausible.
TEST(ChipOutput, PitchOfAKnownNote) {
    struct Case {
        std::uint8_t multiplier;
        double expectedHz;
    };
    // F-number 577 in block 4 is 437.7 Hz at multiplier 1; MULT 0 halves it, 11 plays as 10, 15 as 15.
    const Case cases[] = {{1, 437.7}, {0, 218.9}, {2, 875.5}, {11, 4377.4}, {15, 6566.1}};
    for (const auto& testCase : cases) {
        SCOPED_TRACE(static_cast<int>(testCase.multiplier));
        Chip chip;
        RegisterList setup = plainCarrier();
        // Goes in front of the last write of the list instead of after it. The 0x20 keeps the note
        // sustained while the low four bits carry the multiplier, so multiplier 11 is written as
        // 0x2B.
        setup.insert(setup.end() - 1, {0x23, static_cast<std::uint8_t>(0x20 | testCase.multiplier)});
        writeAll(chip, setup);
        const auto samples = render(chip, 50000);
        // The tolerance is relative, 0.02 percent, which is about 0.09 Hz at 437.7 Hz and 1.3 Hz
        // at 6566.1 Hz.
        EXPECT_NEAR(frequencyHz(samples, 1000, 49000), testCase.expectedHz, testCase.expectedHz * 2e-4);
    }
}

// F-number 512 in block 1 advances the phase index by exactly one per sample: sample k plays index k.
RegisterList unitStepOperator(std::uint8_t waveform, std::uint8_t totalLevel) {
    // B0h = 0x26 is key-on, block 1 and F-number high bits 2; with A0h = 0 that makes F-number
    // 512. The enable bit in 01h is written first, because the waveform writes to E0h and E3h need
    // it. The key-on comes last, and WaveformSelectNeedsTheEnableBit relies on that when it
    // inserts writes before the final entry.
    return {{0x01, 0x20}, {0x40, 0x3F}, {0x60, 0x00},     {0xE0, 0x01}, {0x23, 0x21}, {0x43, totalLevel},
            {0x63, 0xF0}, {0x83, 0x00}, {0xE3, waveform}, {0xC0, 0x01}, {0xA0, 0x00}, {0xB0, 0x26}};
}

TEST(ChipOutput, WaveformShapesAtFullLevel) {
    // Picks the ends, middles and turning points of the four quarters. 1024 wraps round to index
    // 0, where each waveform gives 12. In the sine's negative half the values are the bitwise
    // complement of the positive ones, so 12 becomes -13 and 4084 becomes -4085.
    const std::vector<int> phases{1, 2, 8, 64, 128, 255, 256, 384, 511, 512, 513, 768, 1023, 1024};
    const std::vector<std::vector<int>> expected{
        {37, 62, 213, 1575, 2896, 4084, 4084, 2880, 12, -13, -38, -4085, -13, 12},   // sine
        {37, 62, 213, 1575, 2896, 4084, 4084, 2880, 12, 0, 0, 0, 0, 12},             // half sine
        {37, 62, 213, 1575, 2896, 4084, 4084, 2880, 12, 12, 37, 4084, 12, 12},       // absolute sine
        {37, 62, 213, 1575, 2896, 4084, 0, 0, 0, 12, 37, 0, 0, 12},                  // quarter pulses
    };
    // The waveform number is both the value written to E3h and the row of the expected table, so
    // the rows must stay in register order.
    for (std::uint8_t waveform = 0; waveform < 4; ++waveform) {
        SCOPED_TRACE(static_cast<int>(waveform));
        Chip chip;
        writeAll(chip, unitStepOperator(waveform, 0));
        // One sample more than a full period of 1024, so that phase 1024 can be looked up.
        const auto samples = render(chip, 1025);
        std::vector<int> played;
        for (const int phase : phases) played.push_back(samples[tableIndex(phase)]);
        EXPECT_EQ(played, expected[waveform]);
    }
}

TEST(ChipOutput, TotalLevelAttenuatesInThreeQuarterDecibelSteps) {
    struct Case {
        std::uint8_t totalLevel;
        int peak;
    };
    // Eight steps make 6 dB and halve the peak, with the fraction dropped: 4084 at level 0, 2042
    // at 8, 1021 at 16, 255 at 32 and 63 at 48.
    const Case cases[] = {{0, 4084}, {4, 2888}, {8, 2042}, {16, 1021}, {32, 255}, {48, 63}, {60, 22}};
    for (const auto& testCase : cases) {
        SCOPED_TRACE(static_cast<int>(testCase.totalLevel));
        Chip chip;
        writeAll(chip, unitStepOperator(0, testCase.totalLevel));
        // Sample 256 plays phase index 256, where the sine is at its peak, so this one sample
        // gives the level.
        EXPECT_EQ(render(chip, 300)[256], testCase.peak);
    }
}

TEST(ChipOutput, KeyScaleLevelAttenuationPerOctave) {
    // Block 4, F-number 577 (bits 9..6 = 9) lies 104 units below full in the 6 dB/octave table; block 7,
    // F-number 1023 lies 224 units (42 dB) below. KSL 1 takes half of it, KSL 2 a quarter.
    struct Case {
        std::uint8_t keyScale;
        std::uint8_t frequencyLow;
        std::uint8_t keyBlock;
        int expectedUnits;
    };
    // The register bytes decode to the pitches named above: 0x32 is key-on, block 4 and high bits
    // 2, which with 0x41 gives 0x241 = 577; 0x3F with 0xFF gives block 7 and 1023.
    const Case cases[] = {{3, 0x41, 0x32, 104}, {1, 0x41, 0x32, 52},  {2, 0x41, 0x32, 26},
                          {3, 0xFF, 0x3F, 224}, {1, 0xFF, 0x3F, 112}, {0, 0xFF, 0x3F, 0}};
    for (const auto& testCase : cases) {
        SCOPED_TRACE(::testing::Message() << int{testCase.keyScale} << " block/F " << int{testCase.keyBlock});
        // Plays the note at the case's pitch with the given key scale and returns its level. The
        // key scale goes into the top two bits of 43h, which leaves the total level in the low six
        // bits at 0. The B0h values keep the key-on bit set, so the note sounds on at the new
        // pitch.
        const auto levelWith = [&](std::uint8_t keyScale) {
            Chip chip;
            RegisterList setup = plainCarrier();
            setup.push_back({0x43, static_cast<std::uint8_t>(keyScale << 6)});
            setup.push_back({0xA0, testCase.frequencyLow});
            setup.push_back({0xB0, testCase.keyBlock});
            writeAll(chip, setup);
            return levelDb(render(chip, 20000), 1000, 19000);
        };
        // Subtracting the level of the same note with key scale 0 leaves only the key scale
        // attenuation. 52 units, for example, must come out as 9.75 dB quieter, hence the minus
        // sign.
        EXPECT_NEAR(levelWith(testCase.keyScale) - levelWith(0), -testCase.expectedUnits * decibelsPerUnit, 0.05);
    }
}

// All nine channels sounding an FM note with the given release rate.
void playNineChannels(Chip& chip, std::uint8_t releaseRate) {
    for (int channel = 0; channel < channelCount; ++channel) {
        const auto modulator = static_cast<std::uint8_t>(operatorOffset(modulatorOf(channel)));
        const auto carrier = static_cast<std::uint8_t>(operatorOffset(carrierOf(channel)));
        // Channel registers lie side by side, so base plus channel is enough; operator registers
        // do not follow the channel number directly and go through operatorOffset.
        const auto inChannel = [channel](int base) { return static_cast<std::uint8_t>(base + channel); };
        // The release rate fills the whole 80h byte, so 0x0F also means sustain level 0: the held
        // notes stay at full level. The F-number low byte runs from 0x40 to 0xC8, which gives each
        // channel its own pitch without overflowing the byte.
        writeAll(chip, {{static_cast<std::uint8_t>(0x20 + modulator), 0x21},
                        {static_cast<std::uint8_t>(0x20 + carrier), 0x21},
                        {static_cast<std::uint8_t>(0x40 + modulator), 0x10},
                        {static_cast<std::uint8_t>(0x40 + carrier), 0x06},
                        {static_cast<std::uint8_t>(0x60 + modulator), 0xF4},
                        {static_cast<std::uint8_t>(0x60 + carrier), 0xF4},
                        {static_cast<std::uint8_t>(0x80 + modulator), releaseRate},
                        {static_cast<std::uint8_t>(0x80 + carrier), releaseRate},
                        {inChannel(0xA0), static_cast<std::uint8_t>(0x40 + 17 * channel)},
                        {inChannel(0xC0), 0x0C},
                        {inChannel(0xB0), 0x31}});
    }
}

TEST(ChipOutput, ZeroingEveryRegisterLeavesAConstantOutput) {
    struct Case {
        const char* name;
        bool releasedFirst;
    };
    // Sounding voices freeze at their level (release rate and F-number become 0): constant, not zero.
    // Voices that were released to silence first stay out of the mix: exactly zero.
    const Case cases[] = {{"frozen while sounding", false}, {"released first", true}};
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        Chip chip;
        playNineChannels(chip, 0x0F);
        render(chip, 5000);
        if (testCase.releasedFirst) {
            // 0x11 is the 0x31 of playNineChannels without the key-on bit, so block and F-number
            // stay as they were. The 5000 samples that follow are far more than release rate 15
            // needs to reach silence.
            for (int channel = 0; channel < channelCount; ++channel)
                chip.write(static_cast<std::uint8_t>(0xB0 + channel), 0x11);
            render(chip, 5000);
        }
        // The upward order matters: the release rates at 80h are 0 before the key-on bits at B0h
        // are cleared, so those key-offs release at rate 0 and the voices keep their level.
        for (int reg = 0x20; reg <= 0xF5; ++reg) {   // one sample apart, as a driver's port pauses space them
            chip.write(static_cast<std::uint8_t>(reg), 0);
            render(chip, 1);
        }
        const auto samples = render(chip, 60000);
        // Looks at the last 40000 samples only, leaving the first 20000 for the output to settle.
        // Equal extremes mean a constant output, so checking the low one against 0 below speaks
        // for the whole stretch.
        const auto [low, high] = std::minmax_element(samples.begin() + 20000, samples.end());
        EXPECT_EQ(*low, *high);
        if (testCase.releasedFirst)
            EXPECT_EQ(*low, 0);
        else
            EXPECT_NE(*low, 0);
    }
}

TEST(ChipOutput, ChannelStemsAddUpToTheMix) {
    // Plays the same nine voices with only the channels in the mask heard, bit n standing for
    // channel n. Each call starts a fresh chip and makes the same writes, so the runs stay in step
    // and can be compared sample by sample.
    const auto play = [](std::uint16_t mask) {
        Chip chip;
        chip.setChannelMask(mask);
        for (int channel = 0; channel < channelCount; ++channel) {
            const int modulator = operatorOffset(modulatorOf(channel)), carrier = operatorOffset(carrierOf(channel));
            // The C0h value alternates FM and additive channels and varies the feedback: channel 3
            // gets 1 + 6 = 7, channel 7 gets 15 and channel 8 gets 0. The stems therefore cover
            // both connections and all eight feedback settings.
            writeAll(chip, {{static_cast<std::uint8_t>(0x20 + modulator), 0x01},
                            {static_cast<std::uint8_t>(0x20 + carrier), 0x02},
                            {static_cast<std::uint8_t>(0x40 + modulator), 0x18},
                            {static_cast<std::uint8_t>(0x40 + carrier), 0x10},
                            {static_cast<std::uint8_t>(0x60 + modulator), 0xA3},
                            {static_cast<std::uint8_t>(0x60 + carrier), 0xC2},
                            {static_cast<std::uint8_t>(0x80 + modulator), 0x24},
                            {static_cast<std::uint8_t>(0x80 + carrier), 0x35},
                            {static_cast<std::uint8_t>(0xA0 + channel), static_cast<std::uint8_t>(0x30 + 23 * channel)},
                            {static_cast<std::uint8_t>(0xC0 + channel),
                             static_cast<std::uint8_t>(channel % 2 + 2 * (channel % 8))},
                            {static_cast<std::uint8_t>(0xB0 + channel), 0x2D}});
        }
        return render(chip, 8000);
    };
    const auto mix = play(0x1FF);
    // Summed as int, because adding several 16-bit stems could leave the 16-bit range on the way.
    std::vector<int> stemSum(mix.size(), 0);
    for (int channel = 0; channel < channelCount; ++channel) {
        const auto stem = play(static_cast<std::uint16_t>(1 << channel));
        // Each stem must really sound; otherwise a silent channel would pass the sum check without
        // testing anything.
        EXPECT_TRUE(std::any_of(stem.begin(), stem.end(), [](std::int16_t value) { return std::abs(value) > 100; }));
        for (std::size_t index = 0; index < mix.size(); ++index) stemSum[index] += stem[index];
    }
    EXPECT_TRUE(std::equal(mix.begin(), mix.end(), stemSum.begin()));
    const auto silent = play(0);
    EXPECT_TRUE(std::all_of(silent.begin(), silent.end(), [](std::int16_t value) { return value == 0; }));
}

TEST(ChipOutput, WaveformSelectNeedsTheEnableBit) {
    struct Case {
        const char* name;
        RegisterList writes;
        int expectedAt768;
    };
    // Sample 768 plays phase index 768: -4085 for a sine, 0 for a half sine.
    const Case cases[] = {
        {"disabled: ignored", {{0x01, 0x00}, {0xE3, 0x01}}, -4085},
        {"enabled: taken", {{0x01, 0x20}, {0xE3, 0x01}}, 0},
        {"kept after disabling", {{0x01, 0x20}, {0xE3, 0x01}, {0x01, 0x00}, {0xE3, 0x00}}, 0},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        Chip chip;
        RegisterList setup = unitStepOperator(0, 0);
        // Inserted just before the key-on, so these writes follow the setup's own enable bit and
        // waveform 0 and override them. In the last case E3h = 0 arrives with the enable bit off
        // and is ignored, so the half sine chosen earlier still plays.
        setup.insert(setup.end() - 1, testCase.writes.begin(), testCase.writes.end());
        writeAll(chip, setup);
        EXPECT_EQ(render(chip, 1000)[768], testCase.expectedAt768);
    }
}

}   // namespace
}   // namespace opl2::testing

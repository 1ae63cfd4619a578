// The chip's low-frequency modulators (tremolo, vibrato) and the rhythm voices.
#include <gtest/gtest.h>

#include <algorithm>

#include "ChipFixture.hpp"

namespace opl2::testing {
namespace {

constexpr std::size_t tremoloPeriodSamples = 13440;   // 3.70 Hz
constexpr std::size_t vibratoStepSamples = 1024;      // eight steps: 8192 samples, 6.07 Hz

TEST(Modulation, TremoloPeriodAndDepth) {
    // Deep tremolo swings 26 units (4.875 dB), shallow 6 units (1.125 dB); one triangle per 13440 samples.
    struct Case {
        std::uint8_t rhythmRegister;
        int depthUnits;
    };
    const Case cases[] = {{0x80, 26}, {0x00, 6}};
    for (const auto& testCase : cases) {
        SCOPED_TRACE(static_cast<int>(testCase.rhythmRegister));
        Chip chip;
        RegisterList setup = envelopeProbe(0xA0, 0xF0, 0x0F);
        setup.insert(setup.end() - 1, {0xBD, testCase.rhythmRegister});   // before the key-on, which ends the list
        writeAll(chip, setup);
        const auto peaks = peakAttenuations(render(chip, 3 * tremoloPeriodSamples));
        const auto [low, high] = std::minmax_element(peaks.begin(), peaks.end());
        EXPECT_EQ(*low, 0);
        EXPECT_NEAR(*high, testCase.depthUnits, 1);
        // Starts of the runs at the deepest point, one period apart.
        std::vector<std::size_t> deepestStarts;
        for (std::size_t index = 1; index < peaks.size(); ++index) {
            if (peaks[index] == *high && peaks[index - 1] != *high) deepestStarts.push_back(2 * index + 1);
        }
        ASSERT_GE(deepestStarts.size(), 2u);
        EXPECT_NEAR(static_cast<double>(deepestStarts[1] - deepestStarts[0]), double{tremoloPeriodSamples}, 2);
    }
}

TEST(Modulation, TremoloOnlyWhereTheAmBitIsSet) {
    Chip chip;
    RegisterList setup = envelopeProbe(0x20, 0xF0, 0x0F);
    setup.insert(setup.end() - 1, {0xBD, 0x80});
    writeAll(chip, setup);
    const auto peaks = peakAttenuations(render(chip, tremoloPeriodSamples));
    EXPECT_TRUE(std::all_of(peaks.begin(), peaks.end(), [](int attenuation) { return attenuation == 0; }));
}

TEST(Modulation, VibratoPeriodAndDepth) {
    // F-number 512 (top bits 4): deep vibrato moves it by 0, +2, +4, +2, 0, -2, -4, -2 in steps of 1024
    // samples (about 13.5 cent at the extremes), shallow vibrato by half.
    struct Case {
        std::uint8_t rhythmRegister;
        std::vector<int> offsets;
    };
    const Case cases[] = {{0x40, {0, 2, 4, 2, 0, -2, -4, -2}}, {0x00, {0, 1, 2, 1, 0, -1, -2, -1}}};
    for (const auto& testCase : cases) {
        SCOPED_TRACE(static_cast<int>(testCase.rhythmRegister));
        Chip chip;
        RegisterList setup = plainCarrier();
        setup.push_back({0x23, 0x61});
        setup.push_back({0xBD, testCase.rhythmRegister});
        setup.push_back({0xA0, 0x00});
        setup.push_back({0xB0, 0x32});
        writeAll(chip, setup);
        const auto samples = render(chip, 2 * 8 * vibratoStepSamples);
        const double baseHz = 512 * 16 * sampleRateHz / (1 << 20);
        for (std::size_t step = 0; step < 16; ++step) {
            SCOPED_TRACE(step);
            const double expected = baseHz * (512 + testCase.offsets[step % 8]) / 512;
            EXPECT_NEAR(frequencyHz(samples, step * vibratoStepSamples, vibratoStepSamples), expected, baseHz * 3e-4);
        }
    }
}

// Channels 6..8 with every operator audible: full level, instant attack, held.
RegisterList rhythmVoices(std::uint8_t channel6Connection) {
    RegisterList setup{{0x01, 0x20}, {0xC6, channel6Connection}, {0xC7, 0x01}, {0xC8, 0x01}};
    for (int channel = 6; channel < channelCount; ++channel) {
        for (const int op : {modulatorOf(channel), carrierOf(channel)}) {
            const auto offset = static_cast<std::uint8_t>(operatorOffset(op));
            setup.insert(setup.end(), {{static_cast<std::uint8_t>(0x20 + offset), 0x21},
                                       {static_cast<std::uint8_t>(0x40 + offset), 0x00},
                                       {static_cast<std::uint8_t>(0x60 + offset), 0xF0},
                                       {static_cast<std::uint8_t>(0x80 + offset), 0x0F}});
        }
    }
    setup.insert(setup.end(), {{0xA6, 0x41}, {0xB6, 0x12}, {0xA7, 0x00}, {0xB7, 0x00}, {0xA8, 0x00}, {0xB8, 0x00}});
    return setup;
}

TEST(Modulation, BassDrumIsTheCarrierCountedTwice) {
    // Melodic reference: the same carrier alone (the modulator silenced by total level and no attack).
    Chip melodic;
    writeAll(melodic, rhythmVoices(0x01));
    writeAll(melodic, {{0x50, 0x3F}, {0x70, 0x00}, {0xF0, 0x01}, {0xB6, 0x32}});
    const auto carrierAlone = render(melodic, 3000);

    Chip rhythm;
    writeAll(rhythm, rhythmVoices(0x01));
    writeAll(rhythm, {{0xBD, 0x30}});   // rhythm mode, bass drum key: the modulator sounds but is left out
    const auto drum = render(rhythm, 3000);
    // Melodic channel 6 reaches the mix a sample late; the bass drum does not.
    for (std::size_t index = 0; index + 1 < drum.size(); ++index)
        ASSERT_EQ(drum[index], 2 * carrierAlone[index + 1]) << index;
}

TEST(Modulation, RhythmVoicesWithFrozenPhases) {
    // With F-number 0 on channels 7 and 8 every phase stays 0. The top cymbal then plays phase index 100h
    // (peak, counted twice: 8168); the snare plays index 0 or 100h by the noise bit; the hi-hat 34h or D0h
    // (1292 or 3912, twice).
    struct Case {
        const char* name;
        std::uint8_t keys;
        std::vector<int> values;
    };
    const Case cases[] = {
        {"top cymbal", 0x22, {8168}},
        {"snare", 0x28, {24, 8168}},
        {"hi-hat", 0x21, {2 * 1292, 2 * 3912}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        Chip chip;
        writeAll(chip, rhythmVoices(0x00));
        chip.write(0xBD, testCase.keys);
        // The keys reach the snare and cymbal in the sample after the one that follows the write.
        constexpr std::ptrdiff_t settling = 2;
        const auto samples = render(chip, 4000);
        std::vector<int> seen(samples.begin() + settling, samples.end());
        std::sort(seen.begin(), seen.end());
        seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
        EXPECT_EQ(seen, testCase.values);
        if (testCase.values.size() == 2) {
            // Noise: both values, in roughly equal shares.
            const auto high = std::count(samples.begin() + settling, samples.end(), testCase.values[1]);
            EXPECT_NEAR(static_cast<double>(high) / static_cast<double>(samples.size() - settling), 0.5, 0.05);
        }
    }
}

TEST(Modulation, RhythmKeysNeedRhythmMode) {
    Chip chip;
    writeAll(chip, rhythmVoices(0x00));
    chip.write(0xBD, 0x1F);   // every drum key, but rhythm mode off
    const auto samples = render(chip, 2000);
    EXPECT_TRUE(std::all_of(samples.begin(), samples.end(), [](std::int16_t value) { return value == 0; }));
}

}   // namespace
}   // namespace opl2::testing

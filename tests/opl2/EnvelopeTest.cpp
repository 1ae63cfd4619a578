// The envelope generator seen from the output: attack and release times at the chip's rates, sustain levels,
// the two envelope types, and key-off/key-on handling.
#include <gtest/gtest.h>

#include <algorithm>

#include "ChipFixture.hpp"

namespace opl2::testing {
namespace {

constexpr double samplesPerMs = sampleRateHz / 1000;
// With key scale 3 every rate runs 7/4 as fast as the chip's key-scale-0 figure for the same rate_hi.
constexpr double keyScale3Speedup = 7.0 / 4.0;

std::size_t firstPeakWhere(const std::vector<std::int16_t>& samples, bool (*condition)(int attenuation)) {
    for (std::size_t index = 1; index < samples.size(); index += 2) {
        if (condition(attenuationOfPeak(samples[index]))) return index;
    }
    return samples.size();
}

TEST(Envelope, AttackTimesFollowTheChipRates) {
    // Attack 511 -> 0 at rate 4 × AR with key scale 0: AR 5 178 ms, AR 8 22.1 ms, AR 11 2.78 ms, AR 13 0.72 ms.
    struct Case {
        std::uint8_t attackRate;
        double keyScale0Ms;
    };
    const Case cases[] = {{5, 178}, {8, 22.1}, {11, 2.78}, {13, 0.72}};
    for (const auto& testCase : cases) {
        SCOPED_TRACE(static_cast<int>(testCase.attackRate));
        Chip chip;
        writeAll(chip, envelopeProbe(0x20, static_cast<std::uint8_t>(testCase.attackRate << 4), 0x0F));
        const auto samples = render(chip, 20000);
        const double expected = testCase.keyScale0Ms / keyScale3Speedup * samplesPerMs;
        const auto reached =
            static_cast<double>(firstPeakWhere(samples, [](int attenuation) { return attenuation == 0; }));
        EXPECT_NEAR(reached, expected, expected * 0.03 + 4);
    }
}

TEST(Envelope, InstantAttackAtTheTopRate) {
    Chip chip;
    writeAll(chip, envelopeProbe(0x20, 0xF0, 0x0F));
    const auto peaks = peakAttenuations(render(chip, 40));
    EXPECT_TRUE(std::all_of(peaks.begin(), peaks.end(), [](int attenuation) { return attenuation == 0; }));
}

TEST(Envelope, ReleaseTimesFollowTheChipRates) {
    // Release 0 -> 511 at rate 4 × RR with key scale 0: RR 5 2593 ms, RR 8 324 ms, RR 12 20.3 ms; rate 15 is
    // the top rate whatever the key scale, 2.57 ms. The level rises linearly, so it is measured at 128 units
    // (24 dB), where the output still shows it exactly.
    struct Case {
        std::uint8_t releaseRate;
        double fullReleaseMs;
    };
    const Case cases[] = {
        {5, 2593 / keyScale3Speedup}, {8, 324 / keyScale3Speedup}, {12, 20.3 / keyScale3Speedup}, {15, 2.57}};
    constexpr int measuredUnits = 128;
    for (const auto& testCase : cases) {
        SCOPED_TRACE(static_cast<int>(testCase.releaseRate));
        Chip chip;
        writeAll(chip, envelopeProbe(0x20, 0xF0, testCase.releaseRate));
        render(chip, 100);   // an even count keeps the peaks on odd samples
        chip.write(0xB0, 0x1E);
        const auto samples = render(chip, 40000);
        const double expected = testCase.fullReleaseMs * samplesPerMs * measuredUnits / 511;
        const auto reached =
            static_cast<double>(firstPeakWhere(samples, [](int attenuation) { return attenuation >= measuredUnits; }));
        EXPECT_NEAR(reached, expected, expected * 0.03 + 4);
    }
}

TEST(Envelope, DecayStopsAtTheSustainLevelOnlyWhenSustained) {
    // SL n holds 3 dB × n (16 × n units) below full; SL 15 is 93 dB, silent. Percussive notes decay on at RR.
    struct Case {
        std::uint8_t mode;
        std::uint8_t sustainLevel;
        int expectedAttenuation;
    };
    const Case cases[] = {{0x20, 1, 16}, {0x20, 4, 64}, {0x20, 9, 144}, {0x20, 15, 511}, {0x00, 4, 511}};
    for (const auto& testCase : cases) {
        SCOPED_TRACE(::testing::Message() << "mode " << int{testCase.mode} << " SL " << int{testCase.sustainLevel});
        Chip chip;
        writeAll(chip,
                 envelopeProbe(testCase.mode, 0xFA, static_cast<std::uint8_t>(testCase.sustainLevel << 4 | 0x0A)));
        const auto peaks = peakAttenuations(render(chip, 60000));
        EXPECT_NEAR(peaks.back(), testCase.expectedAttenuation, 1);
    }
}

TEST(Envelope, SustainLevelLoweredDuringDecayIsNeverMet) {
    // Decay stops only where level / 16 equals SL: lowered below the level already reached, SL 2 is never met
    // and the sustained note decays on to silence; raised above it, SL 12 is met on the way.
    struct Case {
        std::uint8_t laterSustainRelease;
        int expectedAttenuation;
    };
    const Case cases[] = {{0x2A, 511}, {0xCA, 192}};
    for (const auto& testCase : cases) {
        SCOPED_TRACE(static_cast<int>(testCase.laterSustainRelease));
        Chip chip;
        writeAll(chip, envelopeProbe(0x20, 0xF6, 0x8A));
        const auto early = peakAttenuations(render(chip, 6000));
        ASSERT_GT(early.back(), 48);   // past band 2 on the way to band 8
        ASSERT_LT(early.back(), 128);
        chip.write(0x83, testCase.laterSustainRelease);
        const auto peaks = peakAttenuations(render(chip, 200000));
        EXPECT_NEAR(peaks.back(), testCase.expectedAttenuation, 1);
    }
}

TEST(Envelope, KeyScaleRateShortensTimes) {
    // AR 6 at block 7, F-number 512: key scale 3 without KSR (rate 27: 89.4 ms × 4/7), 15 with it
    // (rate 39: 11.0 ms × 4/7).
    struct Case {
        std::uint8_t mode;
        double keyScale0Ms;
    };
    const Case cases[] = {{0x20, 89.4}, {0x30, 11.0}};
    for (const auto& testCase : cases) {
        SCOPED_TRACE(static_cast<int>(testCase.mode));
        Chip chip;
        writeAll(chip, envelopeProbe(testCase.mode, 0x60, 0x0F));
        const auto samples = render(chip, 10000);
        const double expected = testCase.keyScale0Ms / keyScale3Speedup * samplesPerMs;
        const auto reached =
            static_cast<double>(firstPeakWhere(samples, [](int attenuation) { return attenuation == 0; }));
        EXPECT_NEAR(reached, expected, expected * 0.03 + 4);
    }
}

// A sounding note (instant attack, no decay) on the plain carrier, then the writes of a key event.
struct KeyEventCase {
    const char* name;
    int samplesBetween;   // between the key-off and the key-on
    bool restarts;
};

TEST(Envelope, KeyOffThenKeyOnRestartsOnlyAfterTheChipSawTheRelease) {
    const KeyEventCase cases[] = {{"same sample", 0, false}, {"one sample later", 1, true}, {"later", 40, true}};
    Chip fresh;
    writeAll(fresh, plainCarrier());
    const auto freshStart = render(fresh, 400);
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        Chip chip;
        writeAll(chip, plainCarrier());
        auto played = render(chip, 1237);
        chip.write(0xB0, 0x12);
        auto between = render(chip, static_cast<std::size_t>(testCase.samplesBetween));
        chip.write(0xB0, 0x32);
        const auto after = render(chip, 400);
        if (testCase.restarts) {
            // The chip takes the key-on in the sample after the write; from the sample after that the note
            // replays its start: phase reset, attack from the top.
            EXPECT_TRUE(std::equal(after.begin() + 2, after.end(), freshStart.begin() + 1));
        } else {
            Chip undisturbed;
            writeAll(undisturbed, plainCarrier());
            const auto continued = render(undisturbed, 1237 + 400);
            EXPECT_TRUE(std::equal(after.begin(), after.end(), continued.begin() + 1237));
        }
    }
}

TEST(Envelope, KeyOffReleasesFromAnyStage) {
    // Released in mid-attack at RR 15 the note is silent within the top rate's 2.57 ms, not after the attack.
    Chip chip;
    writeAll(chip, envelopeProbe(0x20, 0x40, 0x0F));
    render(chip, 3000);
    chip.write(0xB0, 0x1E);
    const auto peaks = peakAttenuations(render(chip, 400));
    EXPECT_LT(peaks[2], 511);
    EXPECT_EQ(peaks.back(), 511);
    EXPECT_LE(std::find(peaks.begin(), peaks.end(), 511) - peaks.begin(), 70);
}

TEST(Envelope, FadeOfReadsTheHeardOperatorsAsTheOutputShowsThem) {
    // A release at RR 8: the depth the chip reports tracks the attenuation its output peaks show.
    Chip chip;
    writeAll(chip, envelopeProbe(0x20, 0xF0, 0x08));
    render(chip, 100);
    EXPECT_EQ(chip.fadeOf(0).depth, 0);
    chip.write(0xB0, 0x1E);
    for (int step = 0; step < 20; ++step) {
        const auto samples = render(chip, 200);
        const int shown = attenuationOfPeak(samples[199]);
        if (shown >= 511) break;
        EXPECT_NEAR(chip.fadeOf(0).depth, shown, 2) << step;
    }

    // A slow attack is rising, not quiet; the modulator of an FM voice is not heard, so its own slow
    // attack and its level count for nothing; a carrier's total level sets its full loudness.
    Chip fm;
    RegisterList voice = envelopeProbe(0x20, 0x40, 0x0F);
    voice.insert(voice.end() - 2, {{0xC0, 0x00}, {0x60, 0x10}, {0x40, 0x00}, {0x43, 0x10}});
    writeAll(fm, voice);
    render(fm, 4);
    EXPECT_TRUE(fm.fadeOf(0).rising);
    EXPECT_GT(fm.fadeOf(0).depth, 160);
    render(fm, 20000);
    EXPECT_FALSE(fm.fadeOf(0).rising);
    EXPECT_EQ(fm.fadeOf(0).depth, 0);
    EXPECT_EQ(fm.fadeOf(0).full, 0x10 * 4);   // total level 16: 12 dB, in steps of 0.1875 dB

    // A channel the mask leaves out is heard nowhere.
    fm.setChannelMask(0x1FE);
    EXPECT_EQ(fm.fadeOf(0).depth, 511);
}

}   // namespace
}   // namespace opl2::testing

// The review report's measures on small made signals and line lists whose answers are known.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "Repetition.hpp"
#include "SoundMeasures.hpp"

namespace {

constexpr int rate = 48000;

// A second of a sine; from `resetAt` on its phase starts again from zero, as a restarted voice's does.
std::vector<std::int16_t> sine(double amplitude, std::size_t resetAt) {
    std::vector<std::int16_t> samples;
    for (std::size_t i = 0; i < rate; ++i) {
        const double t = static_cast<double>(i < resetAt ? i : i - resetAt) / rate;
        samples.push_back(static_cast<std::int16_t>(std::lround(amplitude * std::sin(2 * std::numbers::pi * 440 * t))));
    }
    return samples;
}

std::vector<std::int16_t> noise(int amplitude) {
    std::vector<std::int16_t> samples;
    std::uint32_t state = 1;
    for (std::size_t i = 0; i < rate; ++i) {
        state = state * 1664525u + 1013904223u;
        samples.push_back(static_cast<std::int16_t>(static_cast<int>(state >> 16) % (2 * amplitude + 1) - amplitude));
    }
    return samples;
}

TEST(Clicks, AreJumpsAboveMinusFortyDbfsThatStandOutFromTheirSurroundings) {
    // 3027 samples in, the 440 Hz wave is near its trough: restarting it there jumps by nearly its amplitude.
    const std::size_t nearTrough = 3027;
    struct Case {
        const char* name;
        std::vector<std::int16_t> samples;
        long clicks;
    };
    const Case cases[] = {
        {"a steady sine", sine(10000, rate), 0},
        {"a loud sine restarted near its crest", sine(10000, nearTrough), 1},
        {"a sine restarted below -40 dBFS", sine(300, nearTrough), 0},
        {"loud noise", noise(8000), 0},
    };
    for (const auto& c : cases) EXPECT_EQ(review::countClicks(c.samples, rate), c.clicks) << c.name;
}

TEST(Level, FindsPeakRmsAndClippedSamples) {
    const std::vector<std::int16_t> samples{0, 16384, -32768, 32767, -16384, 0};
    const review::Level level = review::measureLevel(samples);
    EXPECT_NEAR(level.peakDb, 0.0, 0.01);
    EXPECT_NEAR(level.rmsDb, 20 * std::log10(std::sqrt((2 * 0.25 + 2 * 1.0) / 6)), 0.01);
    EXPECT_EQ(level.clipped, 2);
}

TEST(Ebur128, ReadsTheSummaryNotTheRunningFigures) {
    const std::string output =
        "[Parsed_ebur128_0 @ 0x1] t: 0.3  TARGET:-23 LUFS    M: -30.1 S:-120.7     I: -31.0 LUFS       LRA:   0.0 LU\n"
        "[Parsed_ebur128_0 @ 0x1] Summary:\n\n  Integrated loudness:\n    I:         -22.8 LUFS\n"
        "    Threshold: -33.1 LUFS\n\n  Loudness range:\n    LRA:         5.4 LU\n    Threshold: -43.2 LUFS\n";
    const auto loudness = review::parseEbur128(output);
    ASSERT_TRUE(loudness);
    EXPECT_DOUBLE_EQ(loudness->integratedLufs, -22.8);
    EXPECT_DOUBLE_EQ(loudness->rangeLu, 5.4);
    EXPECT_FALSE(review::parseEbur128("mix.wav: No such file or directory\n"));
}

TEST(Repetition, CountsFreshWindowsAndTheSectionThatReturnsMostOften) {
    // Order A A B A C, each section 16 lines, C only 8 lines long so the last window is not whole.
    std::vector<std::string> lines;
    std::vector<int> positions;
    const std::string sections[] = {"A", "A", "B", "A", "C"};
    for (int position = 0; position < 5; ++position)
        for (int line = 0; line < (position == 4 ? 8 : 16); ++line) {
            lines.push_back(line % 4 == 0 ? sections[position] : "");
            positions.push_back(position);
        }
    const review::Repetition repetition = review::measureRepetition(lines, positions);
    EXPECT_EQ(repetition.windows, 4);
    EXPECT_EQ(repetition.freshWindows, 2);
    EXPECT_EQ(repetition.mostReturns, 2);
    EXPECT_EQ(repetition.mostReturnedPosition, 0);
}

}  // namespace

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "audio/DcBlocker.hpp"
#include "audio/OutputStage.hpp"
#include "audio/Resampler.hpp"
#include "audio/Timeline.hpp"

namespace {

using namespace audio;

constexpr double chipRate = 3'579'545.0 / 72.0;

std::vector<float> sine(double hz, double amplitude, std::size_t count) {
    std::vector<float> out(count);
    for (std::size_t n = 0; n < count; ++n) {
        out[n] = static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * hz * n / chipRate));
    }
    return out;
}

// Least-squares fit of a sine at a known frequency: its amplitude, and what is left over.
struct SineFit {
    double amplitude;
    double residualRms;
};

SineFit fitSine(const std::vector<float>& y, double hz, double rate, std::size_t skip) {
    double ss = 0, sc = 0, cc = 0, ys = 0, yc = 0;
    const std::size_t end = y.size() - skip;
    for (std::size_t n = skip; n < end; ++n) {
        const double w = 2.0 * std::numbers::pi * hz * n / rate;
        const double s = std::sin(w), c = std::cos(w);
        ss += s * s, sc += s * c, cc += c * c, ys += y[n] * s, yc += y[n] * c;
    }
    const double det = ss * cc - sc * sc;
    const double a = (ys * cc - yc * sc) / det, b = (yc * ss - ys * sc) / det;
    double residual = 0;
    for (std::size_t n = skip; n < end; ++n) {
        const double w = 2.0 * std::numbers::pi * hz * n / rate;
        const double e = y[n] - (a * std::sin(w) + b * std::cos(w));
        residual += e * e;
    }
    return {std::hypot(a, b), std::sqrt(residual / (end - skip))};
}

double rms(const std::vector<float>& y, std::size_t skip) {
    double sum = 0;
    for (std::size_t n = skip; n < y.size() - skip; ++n) sum += double{y[n]} * y[n];
    return std::sqrt(sum / (y.size() - 2 * skip));
}

TEST(DcBlocker, ARestingLevelDecaysToTrueSilence) {
    // A chip that has been silenced rests at a constant level: what comes out must reach 0.
    OutputStage stage(nominalChipRateHz);
    std::vector<std::int16_t> chip(50'000, 0);
    for (std::size_t n = 0; n < 25'000; ++n) chip[n] = static_cast<std::int16_t>(8000 * std::sin(n * 0.05));
    std::fill(chip.begin() + 25'000, chip.end(), std::int16_t{-12'000});
    std::vector<std::int16_t> out;
    stage.push(chip, out);
    for (int quiet = 0; quiet < 3; ++quiet) stage.push(std::vector<std::int16_t>(50'000, -12'000), out);
    ASSERT_EQ(out.size(), 200'000u);
    EXPECT_TRUE(std::all_of(out.end() - 50'000, out.end(), [](std::int16_t s) { return s == 0; }));
}

TEST(DcBlocker, StartsFromRestAndLeavesTheMusicAlone) {
    DcBlocker blocker(chipRate);
    // Silence in is silence out, and a first note starts where it starts: no step before it.
    for (int n = 0; n < 1000; ++n) ASSERT_EQ(blocker.step(0.0), 0.0);
    EXPECT_NEAR(blocker.step(1000.0), 1000.0, 1.0);
    // The lowest notes a tune plays pass at nearly full level.
    for (const double hz : {30.0, 55.0, 440.0}) {
        DcBlocker fresh(chipRate);
        std::vector<float> out;
        for (float x : sine(hz, 10'000, 200'000)) out.push_back(static_cast<float>(fresh.step(x)));
        const SineFit fit = fitSine(out, hz, chipRate, 50'000);
        EXPECT_GT(fit.amplitude, 10'000 * 0.985) << hz;   // within 0.13 dB
        EXPECT_LT(fit.amplitude, 10'000 * 1.00001) << hz;
    }
}

TEST(Resampler, KeepsASineFrequencyAndLevel) {
    struct Case {
        std::uint32_t rate;
        double hz;
    };
    for (const Case& c : {Case{48'000, 440.0}, Case{48'000, 1000.0}, Case{48'000, 15'000.0}, Case{44'100, 18'000.0},
                          Case{96'000, 5'000.0}, Case{22'050, 3'000.0}, Case{8'000, 1'000.0}}) {
        Resampler resampler(c.rate);
        std::vector<float> out;
        resampler.push(sine(c.hz, 10'000, 100'000), out);
        const SineFit fit = fitSine(out, c.hz, c.rate, 2000);
        EXPECT_NEAR(fit.amplitude, 10'000, 10'000 * 0.002) << c.rate << " " << c.hz;   // 0.02 dB
        // Everything that is not the sine is 80 dB or more below it.
        EXPECT_LT(fit.residualRms, 10'000 * 1e-4) << c.rate << " " << c.hz;
    }
}

TEST(Resampler, StopsWhatTheOutputRateCannotCarry) {
    // Above the output's Nyquist frequency a tone must vanish, not fold back as an alias.
    struct Case {
        std::uint32_t rate;
        double hz;
    };
    for (const Case& c : {Case{48'000, 24'500.0}, Case{44'100, 23'000.0}, Case{22'050, 12'000.0}}) {
        Resampler resampler(c.rate);
        std::vector<float> out;
        resampler.push(sine(c.hz, 10'000, 100'000), out);
        EXPECT_LT(rms(out, 2000), 10'000 * 3e-5) << c.rate << " " << c.hz;   // below -90 dB
    }
}

TEST(Resampler, OutputDoesNotDependOnHowInputArrives) {
    const std::vector<float> input = sine(3'000, 8'000, 30'011);
    std::vector<float> whole, pieces;
    Resampler a(48'000), b(48'000);
    a.push(input, whole);
    a.finish(whole);
    std::size_t at = 0;
    for (std::size_t size = 1; at < input.size(); size = size * 3 % 1237 + 1) {
        const std::size_t take = std::min(size, input.size() - at);
        b.push(std::span(input).subspan(at, take), pieces);
        at += take;
    }
    b.finish(pieces);
    EXPECT_EQ(whole.size(), samplesAtRate(30'011, 48'000));
    EXPECT_EQ(whole, pieces);
}

TEST(Resampler, RateCorrectionBendsTimeWithoutAJump) {
    Resampler resampler(48'000);
    std::vector<float> out;
    const std::vector<float> input = sine(1'000, 10'000, 200'000);
    resampler.push(std::span(input).first(100'000), out);
    const std::size_t before = out.size();
    resampler.setRateCorrection(0.005);   // the device runs 0.5 % fast: more output for the same input
    resampler.push(std::span(input).subspan(100'000), out);
    const double produced = static_cast<double>(out.size() - before);
    EXPECT_NEAR(produced / (100'000.0 * 48'000.0 / chipRate), 1.005, 0.0005);
    // The join is as smooth as the rest: no step larger than the sine's own slope allows.
    double largest = 0;
    for (std::size_t n = 1000; n < out.size() - 1000; ++n)
        largest = std::max(largest, double{std::abs(out[n] - out[n - 1])});
    EXPECT_LT(largest, 10'000 * 2 * std::numbers::pi * 1'000 / 48'000 * 1.01);
    // The end of a bent stream is its filter's tail, not padding up to the unbent length.
    const std::size_t beforeEnd = out.size();
    resampler.finish(out);
    EXPECT_LE(out.size() - beforeEnd, static_cast<std::size_t>(resampler.halfTaps()) + 1);
}

TEST(OutputStage, TheChipRatePassesItsOwnSamplesAndOthersLastAsLong) {
    std::vector<std::int16_t> chip(49'716 * 2);
    for (std::size_t n = 0; n < chip.size(); ++n) chip[n] = static_cast<std::int16_t>(n % 2000 < 1000 ? 3000 : -3000);
    for (const std::uint32_t rate : {49'716u, 48'000u, 44'100u, 96'000u}) {
        OutputStage stage(rate);
        std::vector<std::int16_t> out;
        stage.push(std::span(chip).first(12'345), out);
        stage.push(std::span(chip).subspan(12'345), out);
        stage.finish(out);
        EXPECT_EQ(out.size(), samplesAtRate(chip.size(), rate)) << rate;
        if (rate == 49'716u) {
            DcBlocker blocker(chipRate);
            for (std::size_t n = 0; n < chip.size(); ++n) {
                ASSERT_EQ(out[n], toPcm16(static_cast<float>(blocker.step(chip[n])))) << n;
            }
        }
    }
}

}   // namespace

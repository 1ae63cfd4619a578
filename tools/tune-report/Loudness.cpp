// The two K-weighting filters are designed for the sound's rate from their analogue prototypes.
#include "Loudness.hpp"

#include <cmath>
#include <numbers>

namespace review {
namespace {

// Weights the samples with two filters in series, averages their squares over overlapping blocks,
// and gates and averages the blocks of a chosen stretch. The blocks are made once for a whole
// sound, so many stretches can be measured without filtering again. kWeighted also stands alone
// for callers that need levels of their own.
constexpr double fullScale = 32768.0;
constexpr double absoluteGateLufs = -70;
constexpr double relativeGateLu = -10;
constexpr double loudnessOffset = -0.691;

// The coefficients are already divided by a0. The last two inputs and outputs carry over between
// steps, so each sound needs a fresh filter and its samples in order.
struct Biquad {
    double b0, b1, b2, a1, a2;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;

    double step(double x) {
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

// The head's effect: a shelf of +4 dB above about 1.7 kHz.
Biquad highShelf(double rate) {
    constexpr double centre = 1681.974450955533, gainDb = 3.999843853973347, q = 0.7071752369554196;
    // The tangent makes up for the bilinear transform's frequency warping, so the centre stays in
    // place at different sample rates.
    const double k = std::tan(std::numbers::pi * centre / rate);
    const double vh = std::pow(10.0, gainDb / 20), vb = std::pow(vh, 0.4996667741545416);
    const double a0 = 1 + k / q + k * k;
    return {(vh + vb * k / q + k * k) / a0, 2 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0, 2 * (k * k - 1) / a0,
            (1 - k / q + k * k) / a0};
}

// Low frequencies count less: a high-pass near 38 Hz.
Biquad highPass(double rate) {
    constexpr double centre = 38.13547087602444, q = 0.5003270373238773;
    const double k = std::tan(std::numbers::pi * centre / rate);
    const double a0 = 1 + k / q + k * k;
    // The numerator 1, -2, 1 sums to zero, so a constant offset in the wave dies away.
    return {1, -2, 1, 2 * (k * k - 1) / a0, (1 - k / q + k * k) / a0};
}

// A mean square of 0.01 gives -20.691 LUFS. Silence gives minus infinity, which the absolute gate
// drops.
double lufs(double meanSquare) { return loudnessOffset + 10 * std::log10(meanSquare); }

}   // namespace

std::vector<float> kWeighted(std::span<const std::int16_t> samples, int rate) {
    Biquad shelf = highShelf(rate), pass = highPass(rate);
    std::vector<float> out;
    out.reserve(samples.size());
    for (const std::int16_t s : samples) out.push_back(static_cast<float>(pass.step(shelf.step(s / fullScale))));
    return out;
}

LoudnessBlocks loudnessBlocks(std::span<const std::int16_t> samples, int rate) {
    const std::vector<float> weighted = kWeighted(samples, rate);
    const auto step = static_cast<std::size_t>(std::lround(loudnessStepSeconds * rate));
    std::vector<double> steps;   // the mean square of each 100 ms
    double sum = 0;
    for (std::size_t i = 0; i < weighted.size(); ++i) {
        const double y = weighted[i];
        sum += y * y;
        // A last step shorter than 100 ms is never stored. At 44100 Hz a step is 4410 samples.
        if ((i + 1) % step == 0) {
            steps.push_back(sum / static_cast<double>(step));
            sum = 0;
        }
    }
    LoudnessBlocks blocks;
    const std::size_t perBlock = static_cast<std::size_t>(std::lround(loudnessBlockSeconds / loudnessStepSeconds));
    // Blocks overlap by three steps: 10 steps make 7 blocks. Adding on the left avoids an unsigned
    // wrap when the sound is shorter than a block.
    for (std::size_t i = 0; i + perBlock <= steps.size(); ++i) {
        double block = 0;
        for (std::size_t j = 0; j < perBlock; ++j) block += steps[i + j];
        blocks.meanSquare.push_back(block / static_cast<double>(perBlock));
    }
    return blocks;
}

std::optional<double> integratedLoudness(const LoudnessBlocks& blocks, double fromSeconds, double toSeconds) {
    std::vector<double> inside;
    for (std::size_t i = 0; i < blocks.meanSquare.size(); ++i) {
        const double start = static_cast<double>(i) * loudnessStepSeconds;
        if (start >= fromSeconds && start + loudnessBlockSeconds <= toSeconds &&
            lufs(blocks.meanSquare[i]) > absoluteGateLufs)
            inside.push_back(blocks.meanSquare[i]);
    }
    if (inside.empty()) return std::nullopt;
    double mean = 0;
    for (double z : inside) mean += z / static_cast<double>(inside.size());
    // The second gate follows the level of what passed the first. Blocks at -18 and -40 LUFS
    // average as energy to about -21, so the gate is -31 and only the first block counts.
    const double gate = lufs(mean) + relativeGateLu;
    double sum = 0;
    int count = 0;
    for (double z : inside)
        if (lufs(z) > gate) {
            sum += z;
            ++count;
        }
    return count > 0 ? std::optional<double>(lufs(sum / count)) : std::nullopt;
}

}   // namespace review

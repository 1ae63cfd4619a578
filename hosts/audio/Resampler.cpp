#include "audio/Resampler.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "audio/Timeline.hpp"
#include "common/WideInt.hpp"

namespace audio {

namespace {

// Rates are kept in thousandths of a hertz so that live correction has a fine grain.
constexpr std::uint64_t rateScale = 1000;
// An output sample is clock * rateScale input samples over chipClocksPerSample * output rate *
// rateScale.

double besselI0(double x) {
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 64 && term > 1e-12 * sum; ++k) {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
    }
    return sum;
}

double sinc(double x) { return x == 0.0 ? 1.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x); }

constexpr int tapLanes = 8;

}   // namespace

Resampler::Resampler(std::uint32_t outputRateHz) : Resampler(outputRateHz, chipMasterClockHz) {}

Resampler::Resampler(std::uint32_t outputRateHz, std::uint64_t clockHz)
    : outputRateHz_(outputRateHz), inputStepNumerator_(clockHz * rateScale) {
    const double chipRateHz = static_cast<double>(clockHz) / chipClocksPerSample;
    const double lowerRate = std::min(chipRateHz, static_cast<double>(outputRateHz));
    const double cutoff = passFraction * 0.5 * lowerRate / chipRateHz;   // cycles per input sample
    // Downsampling widens the kernel in input samples so that it keeps its zero crossings.
    // Rounded up to whole vector lanes on each side.
    halfTaps_ = static_cast<int>(std::ceil(zeroCrossingsPerSide * std::max(1.0, chipRateHz / outputRateHz)));
    halfTaps_ = (halfTaps_ + tapLanes / 2 - 1) / (tapLanes / 2) * (tapLanes / 2);
    const int taps = 2 * halfTaps_;
    table_.resize(static_cast<std::size_t>(phaseCount + 1) * taps);
    const double windowNorm = besselI0(kaiserBeta);
    for (int row = 0; row <= phaseCount; ++row) {
        const double fraction = static_cast<double>(row) / phaseCount;
        float* coefficients = &table_[static_cast<std::size_t>(row) * taps];
        double sum = 0.0;
        std::vector<double> values(taps);
        for (int k = 0; k < taps; ++k) {
            const double distance = (k - halfTaps_ + 1) - fraction;   // input sample minus output instant
            const double edge = distance / halfTaps_;
            const double window = besselI0(kaiserBeta * std::sqrt(std::max(0.0, 1.0 - edge * edge))) / windowNorm;
            values[k] = 2.0 * cutoff * sinc(2.0 * cutoff * distance) * window;
            sum += values[k];
        }
        // Every row passes a constant unchanged, so no phase adds a ripple at the table's rate.
        for (int k = 0; k < taps; ++k) coefficients[k] = static_cast<float>(values[k] / sum);
    }
    buffer_.assign(static_cast<std::size_t>(halfTaps_ - 1), 0.0f);
    bufferStart_ = -(halfTaps_ - 1);
    setDenominator(chipClocksPerSample * outputRateHz * rateScale);
}

void Resampler::setDenominator(std::uint64_t denominator) {
    if (denominator_ != 0) {
        // Keep the instant of the next output sample where it is.
        remainder_ =
            static_cast<std::uint64_t>(static_cast<common::WideUnsigned>(remainder_) * denominator / denominator_);
        if (remainder_ >= denominator) remainder_ = denominator - 1;
    }
    denominator_ = denominator;
    stepWhole_ = inputStepNumerator_ / denominator;
    stepRemainder_ = inputStepNumerator_ % denominator;
}

void Resampler::setRateCorrection(double fraction) {
    const double scaled = static_cast<double>(outputRateHz_) * rateScale * (1.0 + fraction);
    setDenominator(chipClocksPerSample * static_cast<std::uint64_t>(std::llround(scaled)));
}

float Resampler::next() {
    const int taps = 2 * halfTaps_;
    const double position = static_cast<double>(remainder_) / static_cast<double>(denominator_) * phaseCount;
    const int row = std::min(static_cast<int>(position), phaseCount - 1);
    const float blend = static_cast<float>(position - row);
    const float* input = &buffer_[static_cast<std::size_t>(inputIndex_ - halfTaps_ + 1 - bufferStart_)];
    const float* lower = &table_[static_cast<std::size_t>(row) * taps];
    const float* upper = lower + taps;
    // Independent partial sums in lanes, so that the compiler can keep them in vector registers
    // (a single running sum would have to be added in order).
    float partLower[tapLanes] = {}, partUpper[tapLanes] = {};
    for (int k = 0; k < taps; k += tapLanes) {
        for (int lane = 0; lane < tapLanes; ++lane) {
            partLower[lane] += input[k + lane] * lower[k + lane];
            partUpper[lane] += input[k + lane] * upper[k + lane];
        }
    }
    float sumLower = 0.0f, sumUpper = 0.0f;
    for (int lane = 0; lane < tapLanes; ++lane) sumLower += partLower[lane], sumUpper += partUpper[lane];
    remainder_ += stepRemainder_;
    inputIndex_ += static_cast<std::int64_t>(stepWhole_ + remainder_ / denominator_);
    remainder_ %= denominator_;
    ++produced_;
    return sumLower + (sumUpper - sumLower) * blend;
}

void Resampler::push(std::span<const float> input, std::vector<float>& output) {
    // Drop what no further output can reach before the buffer grows.
    const std::int64_t needed = inputIndex_ - halfTaps_ + 1;
    if (needed - bufferStart_ > 8192) {
        buffer_.erase(buffer_.begin(), buffer_.begin() + (needed - bufferStart_));
        bufferStart_ = needed;
    }
    buffer_.insert(buffer_.end(), input.begin(), input.end());
    inputCount_ += static_cast<std::int64_t>(input.size());
    while (ready()) output.push_back(next());
}

void Resampler::finish(std::vector<float>& output) {
    while (inputIndex_ < inputCount_) {
        if (!ready()) buffer_.resize(buffer_.size() + static_cast<std::size_t>(2 * halfTaps_), 0.0f);
        output.push_back(next());
    }
}

}   // namespace audio

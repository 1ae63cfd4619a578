// Sample-rate conversion from the chip's exact rate (3,579,545 / 72 Hz) to an output rate:
// a Kaiser-windowed sinc, tabulated in polyphase form, read between table rows by linear
// interpolation. Each output sample is the band-limited input at the output's own instant,
// which is tracked as an exact fraction, so the output never drifts against the chip.
// Host-side, no host API.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace audio {

class Resampler {
public:
    static constexpr int phaseCount = 512;   // table rows per input sample
    static constexpr int zeroCrossingsPerSide = 48;
    static constexpr double kaiserBeta = 9.0;      // about 90 dB of stop band
    static constexpr double passFraction = 0.91;   // cut-off as a share of the lower Nyquist frequency

    explicit Resampler(std::uint32_t outputRateHz);
    // From a chip run at `clockHz` (its samples at clockHz / 72 a second).
    Resampler(std::uint32_t outputRateHz, std::uint64_t clockHz);

    // Feeds input; appends every output sample that the input so far fully determines.
    void push(std::span<const float> input, std::vector<float>& output);
    // Ends the input, treating what follows as silence: appends every output sample whose
    // instant lies before the input's end. Without a rate correction that makes
    // samplesAtRate(input samples, output rate) samples in all.
    void finish(std::vector<float>& output);

    // Live playback follows a sound card whose crystal is not the chip's: nudges the output
    // rate by a small fraction (1e-4 = 100 ppm faster) without a jump in the signal.
    void setRateCorrection(double fraction);

    std::uint64_t produced() const { return produced_; }
    int halfTaps() const { return halfTaps_; }

private:
    void setDenominator(std::uint64_t denominator);
    bool ready() const { return inputIndex_ + halfTaps_ < bufferStart_ + static_cast<std::int64_t>(buffer_.size()); }
    float next();

    std::uint32_t outputRateHz_;
    std::uint64_t inputStepNumerator_;   // per output sample, over denominator_
    int halfTaps_;
    std::vector<float> table_;    // (phaseCount + 1) rows of 2 * halfTaps_ coefficients
    std::vector<float> buffer_;   // input from bufferStart_ on; before the first input, zeros
    std::int64_t bufferStart_;
    // The instant of the next output sample: inputIndex_ + remainder_ / denominator_ input samples.
    std::int64_t inputIndex_ = 0;
    std::uint64_t remainder_ = 0;
    std::uint64_t denominator_ = 0;
    std::uint64_t stepWhole_ = 0;
    std::uint64_t stepRemainder_ = 0;
    std::uint64_t produced_ = 0;
    std::int64_t inputCount_ = 0;
};

}   // namespace audio

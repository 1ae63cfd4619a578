// Spectra of short stretches of sound: a radix-2 FFT of a Hann-windowed frame, its power by
// frequency, the share of a band, and the strongest peak in a band.
#pragma once

#include <complex>
#include <cstddef>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace review {

class Spectrum {
public:
    // Frames of up to `size` samples (a power of two; shorter frames are padded with zeros).
    explicit Spectrum(std::size_t size);

    // The power of each bin 0..size/2 of the samples, taken at `rate` Hz, Hann-windowed unless
    // `whole` (a share of energy that must count a hit's first milliseconds as fully as the rest).
    const std::vector<double>& power(std::span<const float> samples, double rate, bool whole = false);
    double binHz() const { return binHz_; }

    // The share of the power from `lowHz` up to (not including) `highHz`, of all the power from
    // `audibleHz` up (a wave's offset, which no ear hears, does not count).
    double bandShare(double lowHz, double highHz, double audibleHz) const;
    // The frequency of the strongest bin between the two, refined between its neighbours.
    double peakHz(double lowHz, double highHz) const;
    // The largest magnitude of any bin.
    double strongest() const;
    // The magnitude at a frequency, between the bins either side.
    double magnitudeAt(double hz) const;
    // The peak nearest a frequency (the larger of the two bins around it, when it stands above its
    // neighbours), refined between its neighbours: its frequency and magnitude.
    std::optional<std::pair<double, double>> peakNear(double hz) const;

private:
    double refinedBin(std::size_t bin) const;

    std::size_t size_;
    std::vector<std::complex<double>> twiddles_;
    std::vector<std::complex<double>> work_;
    std::vector<double> window_;   // for frames of window_.size() samples
    std::vector<double> power_;
    std::vector<double> magnitude_;
    double binHz_ = 1;
};

}   // namespace review

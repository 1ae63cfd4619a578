// An in-place iterative FFT: bit-reversed order, then butterflies of growing span.
#include "Spectrum.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace review {

// Computes a frame's spectrum and answers questions about it. The constructor sizes the buffers
// and fills the table of complex roots once, for a size that must be a power of two. power()
// overwrites the bins and the bin width, and the other methods read what its last call left, so it
// has to run before them. The reference it returns shows the next frame's values after another
// call.
Spectrum::Spectrum(std::size_t size) : size_(size), work_(size), power_(size / 2 + 1), magnitude_(size / 2 + 1) {
    for (std::size_t k = 0; k < size / 2; ++k)
        twiddles_.push_back(
            std::polar(1.0, -2 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(size)));
}

const std::vector<double>& Spectrum::power(std::span<const float> samples, double rate, bool whole) {
    const std::size_t n = size_, used = std::min(samples.size(), n);
    binHz_ = rate / static_cast<double>(n);
    // The Hann window depends only on the frame's length, so it is rebuilt only when that changes.
    if (window_.size() != used) {
        window_.resize(used);
        for (std::size_t i = 0; i < used; ++i)
            window_[i] = used > 1 ? 0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(i) /
                                                         static_cast<double>(used - 1))
                                  : 1;
    }
    for (std::size_t i = 0; i < n; ++i) work_[i] = i < used ? samples[i] * (whole ? 1.0 : window_[i]) : 0.0;
    // j counts along with i in reversed bits. For n = 8, i = 1 pairs with j = 4; the test i < j
    // keeps the later visit from swapping them back.
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(work_[i], work_[j]);
    }
    for (std::size_t span = 2; span <= n; span <<= 1) {
        // One table serves each span: a span of n uses every root, a span of 2 only the first,
        // which is 1.
        const std::size_t stride = n / span;
        for (std::size_t start = 0; start < n; start += span)
            for (std::size_t k = 0; k < span / 2; ++k) {
                // Both results need the old even value, so the difference is stored before the sum
                // overwrites it.
                const std::complex<double> odd = twiddles_[k * stride] * work_[start + k + span / 2];
                work_[start + k + span / 2] = work_[start + k] - odd;
                work_[start + k] += odd;
            }
    }
    for (std::size_t k = 0; k <= n / 2; ++k) {
        power_[k] = std::norm(work_[k]);
        magnitude_[k] = std::sqrt(power_[k]);
    }
    return power_;
}

double Spectrum::bandShare(double lowHz, double highHz, double audibleHz) const {
    double band = 0, total = 0;
    for (std::size_t k = 1; k < power_.size(); ++k) {
        const double hz = static_cast<double>(k) * binHz_;
        if (hz < audibleHz) continue;
        total += power_[k];
        if (hz >= lowHz && hz < highHz) band += power_[k];
    }
    return total > 0 ? band / total : 0;
}

// A parabola through the log magnitudes of a bin and its neighbours: where between them the peak lies.
double Spectrum::refinedBin(std::size_t bin) const {
    // The small addend keeps the logarithm finite for an empty bin.
    const double a = std::log(magnitude_[bin - 1] + 1e-12), b = std::log(magnitude_[bin] + 1e-12),
                 c = std::log(magnitude_[bin + 1] + 1e-12);
    const double denominator = a - 2 * b + c;
    // Only a curve that bends down has a peak. Logs of 0, 2 and 1 give -0.5 / -3, about 0.17 of a
    // bin towards the larger neighbour.
    const double offset = denominator < 0 ? 0.5 * (a - c) / denominator : 0;
    return static_cast<double>(bin) + std::clamp(offset, -0.5, 0.5);
}

double Spectrum::peakHz(double lowHz, double highHz) const {
    // Keeps off the first and last bins, since refinedBin reads a neighbour on both sides.
    const std::size_t first = std::max<std::size_t>(1, static_cast<std::size_t>(std::ceil(lowHz / binHz_)));
    const std::size_t last = std::min(power_.size() - 2, static_cast<std::size_t>(highHz / binHz_));
    std::size_t best = first;
    for (std::size_t k = first; k <= last; ++k)
        if (magnitude_[k] > magnitude_[best]) best = k;
    return refinedBin(best) * binHz_;
}

std::optional<std::pair<double, double>> Spectrum::peakNear(double hz) const {
    const auto below = static_cast<std::size_t>(hz / binHz_);
    // Either of the two candidate bins needs a neighbour on both sides.
    if (below < 1 || below + 2 >= magnitude_.size()) return std::nullopt;
    const std::size_t bin = magnitude_[below] >= magnitude_[below + 1] ? below : below + 1;
    if (magnitude_[bin] < magnitude_[bin - 1] || magnitude_[bin] < magnitude_[bin + 1]) return std::nullopt;
    return std::pair{refinedBin(bin) * binHz_, magnitude_[bin]};
}

double Spectrum::strongest() const { return *std::max_element(magnitude_.begin(), magnitude_.end()); }

double Spectrum::magnitudeAt(double hz) const {
    const double bin = hz / binHz_;
    const auto below = static_cast<std::size_t>(bin);
    if (below + 1 >= magnitude_.size()) return 0;
    // At bin 10.25 the result is three quarters of bin 10 and one quarter of bin 11.
    const double t = bin - static_cast<double>(below);
    return magnitude_[below] * (1 - t) + magnitude_[below + 1] * t;
}

}   // namespace review

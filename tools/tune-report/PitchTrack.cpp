// Frames every 50 ms within each note, matched against a comb of the note's partials.
#include "PitchTrack.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace review {
namespace {

constexpr int decimation = 4;
constexpr int filterTaps = 63;
constexpr double cutoffShare = 0.42;   // of the lower rate's Nyquist frequency
constexpr double fullScale = 32768.0;
constexpr double quietest = 0.00316;      // -50 dBFS
constexpr double underNotePeak = 0.063;   // -24 dB: a note's fading tail does not count
constexpr double hopSeconds = 0.05;
constexpr double searchCents = 800;
constexpr double searchStep = 5;
constexpr double highestPartialHz = 5000;
constexpr int mostPartials = 24;
constexpr double towardsWritten = 0.1;   // of the score, at the ends of the search
constexpr double partialShare = 0.1;
constexpr double noiseFloorShare = 0.01;   // of the strongest partial's magnitude, to be read

// A windowed-sinc low-pass, then every fourth sample.
std::vector<float> decimate(std::span<const std::int16_t> samples) {
    std::vector<double> taps(filterTaps);
    const double cutoff = cutoffShare / decimation;   // of the full rate
    double sum = 0;
    for (int i = 0; i < filterTaps; ++i) {
        const double t = i - (filterTaps - 1) / 2.0;
        const double sinc = t == 0 ? 2 * cutoff : std::sin(2 * std::numbers::pi * cutoff * t) / (std::numbers::pi * t);
        const double window = 0.54 - 0.46 * std::cos(2 * std::numbers::pi * i / (filterTaps - 1));
        taps[static_cast<std::size_t>(i)] = sinc * window;
        sum += sinc * window;
    }
    std::vector<float> out;
    out.reserve(samples.size() / decimation + 1);
    for (std::size_t at = 0; at < samples.size(); at += decimation) {
        double y = 0;
        for (int i = 0; i < filterTaps; ++i) {
            const long j = static_cast<long>(at) + i - (filterTaps - 1) / 2;
            if (j >= 0 && j < static_cast<long>(samples.size()))
                y += taps[static_cast<std::size_t>(i)] * samples[static_cast<std::size_t>(j)];
        }
        out.push_back(static_cast<float>(y / sum / fullScale));
    }
    return out;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

}   // namespace

PitchListener::PitchListener(std::span<const std::int16_t> samples, int rate)
    : samples_(decimate(samples)), rate_(static_cast<double>(rate) / decimation) {}

std::span<const float> PitchListener::window(double centreSeconds) const {
    const auto length = static_cast<long>(std::lround(windowSeconds * rate_));
    const long start = std::lround(centreSeconds * rate_) - length / 2;
    if (start < 0 || start + length > static_cast<long>(samples_.size())) return {};
    return std::span<const float>(samples_).subspan(static_cast<std::size_t>(start), static_cast<std::size_t>(length));
}

double PitchListener::level(double centreSeconds) const {
    const std::span<const float> frame = window(centreSeconds);
    double sum = 0;
    for (float s : frame) sum += static_cast<double>(s) * s;
    return frame.empty() ? 0 : std::sqrt(sum / static_cast<double>(frame.size()));
}

std::optional<double> PitchListener::cents(double centreSeconds, double baseHz) {
    const std::span<const float> frame = window(centreSeconds);
    if (frame.empty() || level(centreSeconds) < quietest || baseHz <= 0) return std::nullopt;
    spectrum_.power(frame, rate_);
    const double top = std::min(highestPartialHz, rate_ / 2 - spectrum_.binHz());
    const int partials = std::clamp(static_cast<int>(top / (baseHz * std::exp2(searchCents / 1200))), 1, mostPartials);
    // The comb first, on compressed magnitudes so that weak partials count too, leaning a little
    // towards the written pitch: a lone partial fits a comb a fifth below as well as its own.
    // What lies 40 dB under the strongest bin is left out, so that the floor does not favour any comb.
    const double floor = noiseFloorShare * spectrum_.strongest();
    auto score = [&](double c) {
        const double base = baseHz * std::exp2(c / 1200);
        double sum = 0;
        for (int k = 1; k <= partials && k * base < top; ++k)
            sum += std::sqrt(std::max(0.0, spectrum_.magnitudeAt(k * base) - floor));
        return sum * (1 - towardsWritten * std::abs(c) / searchCents);
    };
    double best = -searchCents, bestScore = -1;
    for (double c = -searchCents; c <= searchCents; c += searchStep)
        if (const double s = score(c); s > bestScore) {
            bestScore = s;
            best = c;
        }
    // Then each partial the comb found, read between its bins; their mean, by magnitude.
    const double base = baseHz * std::exp2(best / 1200);
    double weighted = 0, weights = 0, strongest = 0;
    struct Partial {
        double cents, magnitude, reach;   // reach: how far from the comb's tooth it may lie, in cents
    };
    std::vector<Partial> found;
    for (int k = 1; k <= partials && k * base < top; ++k)
        if (const auto peak = spectrum_.peakNear(k * base)) {
            // The comb moves in steps and reads between bins, so a partial may lie up to a bin from its tooth.
            const double reach = 1200 * std::log2(1 + spectrum_.binHz() / (k * base)) + searchStep;
            found.push_back({1200 * std::log2(peak->first / (k * baseHz)), peak->second, reach});
            strongest = std::max(strongest, peak->second);
        }
    for (const auto& [cents, magnitude, reach] : found)
        if (magnitude >= strongest * partialShare && std::abs(cents - best) <= reach) {
            weighted += cents * magnitude;
            weights += magnitude;
        }
    return weights > 0 ? weighted / weights : best;
}

std::vector<OffStretch> offPitchStretches(PitchListener& listener, const std::vector<WrittenNote>& notes,
                                          double minimumSeconds) {
    std::vector<OffStretch> stretches;
    const double half = PitchListener::windowSeconds / 2;
    for (std::size_t n = 0; n < notes.size(); ++n) {
        const WrittenNote& note = notes[n];
        std::vector<std::pair<double, double>> frames;   // centre, level
        double loudest = 0;
        for (double centre = std::max(note.startSeconds, note.settledSeconds) + half; centre + half <= note.endSeconds;
             centre += hopSeconds) {
            frames.push_back({centre, listener.level(centre)});
            loudest = std::max(loudest, frames.back().second);
        }
        std::vector<double> run;
        double runStart = 0, runEnd = 0;
        auto close = [&] {
            if (!run.empty()) {
                const double from = std::max(note.startSeconds, runStart - half),
                             to = std::min(note.endSeconds, runEnd + half);
                if (to - from >= minimumSeconds) stretches.push_back({n, from, to - from, median(run)});
            }
            run.clear();
        };
        for (const auto& [centre, level] : frames) {
            const std::optional<double> cents =
                level >= loudest * underNotePeak ? listener.cents(centre, note.baseHz) : std::nullopt;
            if (!cents || std::abs(*cents) <= offPitchCents) {
                close();
                continue;
            }
            if (run.empty()) runStart = centre;
            runEnd = centre;
            run.push_back(*cents);
        }
        close();
    }
    return stretches;
}

}   // namespace review

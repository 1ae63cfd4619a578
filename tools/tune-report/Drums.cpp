// Each measure takes a stretch of the hit and its spectrum.
#include "Drums.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Spectrum.hpp"

namespace review {
namespace {

// Sorts drums by name and measures single hits: the frequency a kick ends on, and how much of a
// hit's opening lies in a high or a low band. The measures cut a stretch of samples within the
// hit, scale it to the range -1 to 1 and pass it to Spectrum. They return nothing for a stretch
// that is empty or too quiet. No state is shared, so the calls can come in any order.
constexpr double fullScale = 32768.0;
constexpr double tailSeconds = 0.08;
constexpr double crackSeconds = 0.08;
constexpr double thumpSeconds = 0.15;
constexpr double longestKickSeconds = 0.5;
constexpr double fadedShare = 0.0316;   // -30 dB, in amplitude
constexpr double envelopeSeconds = 0.005;
constexpr double lowestKickHz = 20, highestKickHz = 250;
constexpr double quietest = 0.001;   // -60 dBFS
constexpr double audibleHz = 20;

// Negative times become 0 before the cast, since converting a negative double to an unsigned type
// is undefined. 0.08 s at 44100 Hz is sample 3528.
std::size_t sampleAt(double seconds, int rate) {
    return static_cast<std::size_t>(std::max(0.0, std::round(seconds * rate)));
}

// An end past the recording is cut back, and a start past it gives an empty result.
std::vector<float> stretch(std::span<const std::int16_t> samples, std::size_t from, std::size_t to) {
    to = std::min(to, samples.size());
    std::vector<float> out;
    for (std::size_t i = from; i < to; ++i) out.push_back(static_cast<float>(samples[i] / fullScale));
    return out;
}

double rms(std::span<const float> frame) {
    double sum = 0;
    for (float s : frame) sum += static_cast<double>(s) * s;
    return frame.empty() ? 0 : std::sqrt(sum / static_cast<double>(frame.size()));
}

// The smallest power of two that holds the samples: 3528 gives 4096.
std::size_t fftSize(std::size_t samples) {
    std::size_t size = 1;
    while (size < samples) size <<= 1;
    return size;
}

std::optional<double> shareOf(std::span<const std::int16_t> samples, int rate, const Hit& hit, double seconds,
                              double low, double high) {
    const std::size_t from = sampleAt(hit.startSeconds, rate);
    const std::vector<float> frame =
        stretch(samples, from, sampleAt(std::min(hit.endSeconds, hit.startSeconds + seconds), rate));
    // An empty stretch has level 0 and leaves here too.
    if (rms(frame) < quietest) return std::nullopt;
    Spectrum spectrum(fftSize(frame.size()));
    spectrum.power(frame, rate, true);
    return spectrum.bandShare(low, high, audibleHz);
}

}   // namespace

// The tests are case-sensitive and their order decides: "snaredrum" is a snare, although it also
// ends in "drum".
DrumKind drumKind(const std::string& name) {
    auto has = [&](const char* part) { return name.find(part) != std::string::npos; };
    if (has("snare") || has("clap") || has("slap")) return DrumKind::snare;
    if (has("kick") || has("bassdrum") || name.rfind("bd", 0) == 0 || (name.size() >= 4 && name.ends_with("drum")))
        return DrumKind::kick;
    if (has("hat") || has("open")) return DrumKind::hat;
    return DrumKind::other;
}

std::optional<double> kickEndHz(std::span<const std::int16_t> samples, int rate, const Hit& hit) {
    const std::size_t from = sampleAt(hit.startSeconds, rate);
    const std::vector<float> body =
        stretch(samples, from, sampleAt(std::min(hit.endSeconds, hit.startSeconds + longestKickSeconds), rate));
    // The envelope in 5 ms steps: where it has fallen 30 dB under its peak, the hit is over.
    const auto step = std::max<std::size_t>(1, sampleAt(envelopeSeconds, rate));
    std::vector<double> envelope;
    for (std::size_t at = 0; at + step <= body.size(); at += step)
        envelope.push_back(rms(std::span(body).subspan(at, step)));
    if (envelope.empty()) return std::nullopt;
    const double peak = *std::max_element(envelope.begin(), envelope.end());
    if (peak < quietest) return std::nullopt;
    std::size_t end = envelope.size();
    // Starts at the loudest step, so that a soft attack before the peak is not taken for the end.
    for (std::size_t i =
             static_cast<std::size_t>(std::max_element(envelope.begin(), envelope.end()) - envelope.begin());
         i < envelope.size(); ++i)
        if (envelope[i] < peak * fadedShare) {
            end = i;
            break;
        }
    // At 48000 Hz a step is 240 samples and the tail 3840. With end = 60 the tail runs from 10560
    // to 14400, the hit's 0.22 to 0.30 s.
    const std::size_t last = end * step, length = sampleAt(tailSeconds, rate);
    const std::size_t first = last > length ? last - length : 0;
    const std::vector<float> tail(body.begin() + static_cast<std::ptrdiff_t>(first),
                                  body.begin() + static_cast<std::ptrdiff_t>(last));
    Spectrum spectrum(4 * fftSize(tail.size()));   // padded, for a finer reading of one low peak
    spectrum.power(tail, rate);
    return spectrum.peakHz(lowestKickHz, highestKickHz);
}

std::optional<double> crackShare(std::span<const std::int16_t> samples, int rate, const Hit& hit) {
    return shareOf(samples, rate, hit, crackSeconds, 500, 4000);
}

std::optional<double> thumpShare(std::span<const std::int16_t> samples, int rate, const Hit& hit) {
    return shareOf(samples, rate, hit, thumpSeconds, audibleHz, 150);
}

}   // namespace review

/*
 * Measures mono 16-bit samples with libebur128 and turns the results into gains and tag text. A
 * track's samples go in through add(), block by block, and the loudness and peak cover whatever
 * was added so far. Because each meter keeps its state after that, together() can reckon several
 * tracks' joint loudness without a second pass over the sound.
 */
#include "audio/Loudness.hpp"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>

namespace audio {

namespace {
constexpr double q78Steps = 256;   // an R128 gain counts 1/256 dB
}

LoudnessMeter::LoudnessMeter(std::uint32_t rateHz)
    : state_(ebur128_init(1, rateHz, EBUR128_MODE_I | EBUR128_MODE_SAMPLE_PEAK)) {}

LoudnessMeter::~LoudnessMeter() {
    if (state_ != nullptr) ebur128_destroy(&state_);
}

LoudnessMeter::LoudnessMeter(LoudnessMeter&& other) noexcept
    : state_(std::exchange(other.state_, nullptr)), samples_(other.samples_) {}

// Swapping leaves the old state with `other`, whose destructor frees it, so no state is leaked or
// freed twice.
LoudnessMeter& LoudnessMeter::operator=(LoudnessMeter&& other) noexcept {
    std::swap(state_, other.state_);
    std::swap(samples_, other.samples_);
    return *this;
}

void LoudnessMeter::add(std::span<const std::int16_t> samples) {
    if (samples.empty()) return;
    ebur128_add_frames_short(state_, samples.data(), samples.size());
    samples_ += samples.size();
}

double LoudnessMeter::loudness() const {
    double lufs = -std::numeric_limits<double>::infinity();
    ebur128_loudness_global(state_, &lufs);
    return lufs;
}

double LoudnessMeter::peak() const {
    double peak = 0;
    ebur128_sample_peak(state_, 0, &peak);
    return peak;
}

double LoudnessMeter::together(std::span<const LoudnessMeter* const> meters) {
    std::vector<ebur128_state*> states;
    for (const LoudnessMeter* meter : meters) states.push_back(meter->state_);
    double lufs = -std::numeric_limits<double>::infinity();
    ebur128_loudness_global_multiple(states.data(), states.size(), &lufs);
    return lufs;
}

double gainTo(double referenceLufs, double loudnessLufs) {
    return std::isfinite(loudnessLufs) ? referenceLufs - loudnessLufs : 0;
}

std::string replayGainText(double gainDb) {
    char text[32];
    std::snprintf(text, sizeof text, "%+.2f dB", gainDb);
    return text;
}

std::string peakText(double peak) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", peak);
    return text;
}

std::string r128GainText(double gainDb) {
    // For -6.54 dB, -6.54 * 256 = -1674.24, which rounds to "-1674". The clamp keeps the number
    // within 16 bits, about -128 to +128 dB.
    const double steps = std::clamp(std::round(gainDb * q78Steps), double{std::numeric_limits<std::int16_t>::min()},
                                    double{std::numeric_limits<std::int16_t>::max()});
    return std::to_string(static_cast<int>(steps));
}

}   // namespace audio

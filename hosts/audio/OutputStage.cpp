/*
 * Carries the chip's samples through the DC blocker, then the resampler where the rates differ,
 * and rounds them to 16 bits at the end. The filter and the resampler keep their state between
 * calls, so blocks must come in order and finish() once after the last.
 */
#include "audio/OutputStage.hpp"

#include <cmath>

#include "audio/Timeline.hpp"

namespace audio {

std::int16_t toPcm16(float value) {
    const float rounded = std::nearbyint(value);
    // Clamped before the cast, since converting a float beyond the target's range is undefined;
    // 40000 becomes 32767.
    if (rounded >= 32767.0f) return 32767;
    if (rounded <= -32768.0f) return -32768;
    return static_cast<std::int16_t>(rounded);
}

OutputStage::OutputStage(std::uint32_t outputRateHz) : OutputStage(outputRateHz, chipMasterClockHz) {}

OutputStage::OutputStage(std::uint32_t outputRateHz, std::uint64_t clockHz)
    : rateHz_(outputRateHz), blocker_(static_cast<double>(clockHz) / chipClocksPerSample) {
    if (outputRateHz != nominalChipRateHz || clockHz != chipMasterClockHz) resampler_.emplace(outputRateHz, clockHz);
}

void OutputStage::push(std::span<const std::int16_t> chipSamples, std::vector<std::int16_t>& output) {
    filtered_.clear();
    for (std::int16_t sample : chipSamples) filtered_.push_back(static_cast<float>(blocker_.step(sample)));
    if (!resampler_) {
        for (float value : filtered_) output.push_back(toPcm16(value));
        return;
    }
    resampled_.clear();
    resampler_->push(filtered_, resampled_);
    convert(output);
}

void OutputStage::finish(std::vector<std::int16_t>& output) {
    // Without a resampler nothing is held back: push() has already put out each sample.
    if (!resampler_) return;
    resampled_.clear();
    resampler_->finish(resampled_);
    convert(output);
}

void OutputStage::setRateCorrection(double fraction) {
    if (resampler_) resampler_->setRateCorrection(fraction);
}

void OutputStage::convert(std::vector<std::int16_t>& output) {
    for (float value : resampled_) output.push_back(toPcm16(value));
}

}   // namespace audio

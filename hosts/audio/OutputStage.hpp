// What happens to the chip's samples on the way out of the card: the output capacitor, then
// conversion to the rate a file or a device wants, then 16-bit PCM. The chip's own nominal
// rate passes its samples through one for one. Host-side, no host API.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "audio/DcBlocker.hpp"
#include "audio/Resampler.hpp"

namespace audio {

constexpr std::uint32_t defaultOutputRateHz = 48'000;

class OutputStage {
public:
    explicit OutputStage(std::uint32_t outputRateHz);
    // For a chip run at `clockHz`.
    OutputStage(std::uint32_t outputRateHz, std::uint64_t clockHz);

    std::uint32_t rateHz() const { return rateHz_; }

    // Appends the output that these chip samples (following all earlier ones) determine.
    void push(std::span<const std::int16_t> chipSamples, std::vector<std::int16_t>& output);
    // Ends the stream: appends the rest, so that the output spans exactly the chip samples pushed
    // (samplesAtRate of them, unless the rate was corrected on the way).
    void finish(std::vector<std::int16_t>& output);

    // See Resampler::setRateCorrection; no effect at the chip's own rate.
    void setRateCorrection(double fraction);

private:
    void convert(std::vector<std::int16_t>& output);

    std::uint32_t rateHz_;
    DcBlocker blocker_;
    std::optional<Resampler> resampler_;
    std::vector<float> filtered_;
    std::vector<float> resampled_;
};

// Round to the nearest step and clamp to the 16-bit range.
std::int16_t toPcm16(float value);

}   // namespace audio

#include "audio/RateSteering.hpp"

#include <algorithm>
#include <cmath>

#include "platform/RetraceTiming.hpp"

namespace audio {

namespace {

// The ring is steered by its level as if the device drained it steadily: what it holds less what
// the device has played since its last callback. The device runs dry when that level reaches 0
// at a callback, so right after a retrace's samples arrive it must hold that retrace and a
// margin for the show's thread being late.
constexpr double initialMarginSeconds = 0.010;
constexpr double marginStepSeconds = 0.003;   // added each time the device ran dry
constexpr double largestMarginSeconds = 0.026;
constexpr double fillSmoothing = 1.0 / 32;   // per retrace: about half a second
// The device's own rate, measured against the host's clock once it has run this long, sets the
// bend; the smoothed level's distance from the target trims it: 10 ms too full, 0.5 % fewer samples.
// The rate is taken over the last few seconds, so that it follows a device whose pace changes
// (a disk writer sleeping per buffer slows down while the machine is busy).
constexpr auto rateMeasureAfter = std::chrono::seconds(1);
constexpr auto rateWindow = std::chrono::seconds(4);
constexpr auto rateSampleSpacing = std::chrono::milliseconds(250);
constexpr double steeringPerSecondOfError = 0.5;
// The bend changes smoothly, at most this much a retrace (1.4 % a second): a rate that jumps is
// a pitch that jumps.
constexpr double largestBendStep = 0.0002;
// Real devices are within a few hundred ppm of their rate; software ones (a disk writer that
// sleeps per buffer on a busy machine) can be off by a few percent, and bending is gentler
// than dropping.
constexpr double largestCorrection = 0.04;

}   // namespace

RateSteering::RateSteering(std::uint32_t rateHz, int deviceFrames)
    : rateHz_(rateHz),
      deviceFrames_(deviceFrames),
      target_(static_cast<std::size_t>((platform::retraceSeconds + initialMarginSeconds) * rateHz)),
      filteredFill_(static_cast<double>(target_)) {}

void RateSteering::widenTarget() {
    const auto largest = static_cast<std::size_t>((platform::retraceSeconds + largestMarginSeconds) * rateHz_);
    target_ = std::min(largest, target_ + static_cast<std::size_t>(marginStepSeconds * rateHz_));
}

void RateSteering::deviceTick(const DeviceTick& tick) {
    if (!rateHistory_.empty() && tick.at - rateHistory_.back().at < rateSampleSpacing) return;
    rateHistory_.push_back(tick);
    while (rateHistory_.size() > 1 && tick.at - rateHistory_[1].at >= rateWindow) rateHistory_.pop_front();
    const DeviceTick& oldest = rateHistory_.front();
    if (tick.at - oldest.at >= rateMeasureAfter) {
        const double seconds = std::chrono::duration<double>(tick.at - oldest.at).count();
        deviceBend_ = static_cast<double>(tick.requested - oldest.requested) / seconds / rateHz_ - 1.0;
    }
}

double RateSteering::step(std::size_t ringFrames, Duration sinceCallback) {
    const double played = std::chrono::duration<double>(sinceCallback).count() * rateHz_;
    const double level = static_cast<double>(ringFrames) - std::clamp(played, 0.0, static_cast<double>(deviceFrames_));
    filteredFill_ += (level - filteredFill_) * fillSmoothing;
    const double errorSeconds = (filteredFill_ - static_cast<double>(target_)) / rateHz_;
    const double wanted =
        std::clamp(deviceBend_ - steeringPerSecondOfError * errorSeconds, -largestCorrection, largestCorrection);
    const double correction = std::clamp(wanted, correction_ - largestBendStep, correction_ + largestBendStep);
    if (std::abs(correction - correction_) > 1e-6) correction_ = correction;
    return correction_;
}

}   // namespace audio

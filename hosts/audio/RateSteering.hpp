// How live sound keeps pace with a device whose crystal is not the show's: the device's rate is
// measured from its callbacks' instants and frame counts, and the resampling rate follows it,
// trimmed to hold the ring at a small target fill that grows each time the device ran dry.
// Plain arithmetic on the instants it is given: no clock, no device, no threads.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>

namespace audio {

class RateSteering {
public:
    using Duration = std::chrono::steady_clock::duration;

    // A device callback: when it came, and how many frames the device had asked for by then.
    struct DeviceTick {
        Duration at{};
        std::uint64_t requested = 0;
    };

    RateSteering(std::uint32_t rateHz, int deviceFrames);

    // The fill the ring is held at, in frames.
    std::size_t target() const { return target_; }
    // The device ran dry: the target grows by a step, up to the largest.
    void widenTarget();

    // The latest device callback seen since the last retrace.
    void deviceTick(const DeviceTick& tick);
    // Once a retrace: the ring holds `ringFrames` and the device's last callback was
    // `sinceCallback` ago. Returns the rate correction to resample with (0.01: the device takes
    // 1 % more samples than its nominal rate); it moves in steps of more than a millionth only.
    double step(std::size_t ringFrames, Duration sinceCallback);

    double correction() const { return correction_; }
    double deviceBend() const { return deviceBend_; }
    double filteredFill() const { return filteredFill_; }   // frames

private:
    double rateHz_;
    int deviceFrames_;
    std::size_t target_;
    double filteredFill_;
    std::deque<DeviceTick> rateHistory_;   // a few seconds of the device's ticks, oldest first
    double deviceBend_ = 0;                // how much faster than its nominal rate the device takes samples
    double correction_ = 0;
};

}   // namespace audio

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "audio/RateSteering.hpp"
#include "platform/RetraceTiming.hpp"

namespace {

using audio::RateSteering;

constexpr std::uint32_t rateHz = 48'000;
constexpr int deviceFrames = 480;   // 10 ms callbacks
constexpr double callbackSeconds = 0.010;

RateSteering::Duration at(double seconds) {
    return std::chrono::duration_cast<RateSteering::Duration>(std::chrono::duration<double>(seconds));
}

struct Outcome {
    double correction = 0;
    double largestStep = 0;   // between two retraces
};

// Drives the steering as live audio does, a retrace at a time for `seconds`: the device calls
// back every 10 ms and takes `pace(t)` times its nominal rate; the ring, as the device would find
// it at a callback, holds the target and `excessSeconds` more.
Outcome run(RateSteering& steering, double seconds, const std::function<double(double)>& pace, double excessSeconds) {
    Outcome outcome;
    double requested = 0;
    double lastCallback = 0;
    for (int retrace = 1; retrace * platform::retraceSeconds <= seconds; ++retrace) {
        const double now = retrace * platform::retraceSeconds;
        bool fresh = false;
        while (lastCallback + callbackSeconds <= now) {
            lastCallback += callbackSeconds;
            requested += pace(lastCallback) * rateHz * callbackSeconds;
            fresh = true;
        }
        if (fresh) steering.deviceTick({at(lastCallback), static_cast<std::uint64_t>(std::llround(requested))});
        const double sinceCallback = now - lastCallback;
        const auto ring =
            static_cast<std::size_t>(static_cast<double>(steering.target()) + (excessSeconds + sinceCallback) * rateHz);
        const double before = steering.correction();
        outcome.correction = steering.step(ring, at(sinceCallback));
        outcome.largestStep = std::max(outcome.largestStep, std::abs(outcome.correction - before));
    }
    return outcome;
}

TEST(RateSteering, FollowsTheDevicesRateAndTheRingsLevelSmoothly) {
    struct Case {
        const char* name;
        std::function<double(double)> pace;
        double excessSeconds;
        double correction;   // after twenty seconds
    };
    const auto steady = [](double factor) { return [factor](double) { return factor; }; };
    const Case cases[] = {
        {"a device on its rate and the ring on target", steady(1.0), 0, 0},
        {"a device 0.3 % fast", steady(1.003), 0, 0.003},
        {"a device 2 % slow", steady(0.98), 0, -0.02},
        // 10 ms too full: half a percent fewer samples until the level comes back.
        {"a ring 10 ms too full", steady(1.0), 0.010, -0.005},
        {"a device 10 % fast is bent by 4 % at most", steady(1.10), 0, 0.04},
        // The rate is measured over the last few seconds only.
        {"a device that slows down by 1 %", [](double t) { return t < 8 ? 1.0 : 0.99; }, 0, -0.01},
    };
    for (const Case& c : cases) {
        RateSteering steering(rateHz, deviceFrames);
        const Outcome outcome = run(steering, 20, c.pace, c.excessSeconds);
        EXPECT_NEAR(outcome.correction, c.correction, 1e-4) << c.name;
        // 0.02 % a retrace at most: the pitch glides, it never jumps.
        EXPECT_LE(outcome.largestStep, 0.0002 + 1e-12) << c.name;
    }
}

TEST(RateSteering, MeasuresTheDeviceOnlyAfterASecond) {
    const auto slow = [](double) { return 0.98; };
    RateSteering early(rateHz, deviceFrames);
    run(early, 0.9, slow, 0);
    EXPECT_EQ(early.deviceBend(), 0);
    EXPECT_NEAR(early.correction(), 0, 1e-4) << "only the level steers yet";
    RateSteering later(rateHz, deviceFrames);
    run(later, 1.3, slow, 0);
    EXPECT_NEAR(later.deviceBend(), -0.02, 1e-3);
}

TEST(RateSteering, TargetGrowsWhenTheDeviceRanDryUpToTheLargest) {
    // A retrace (14.27 ms) and a 10 ms margin to start, 3 ms more each time, 26 ms of margin at most.
    struct Case {
        int dryRuns;
        std::size_t target;
    };
    for (const Case& c : {Case{0, 1164}, Case{1, 1308}, Case{5, 1884}, Case{6, 1932}, Case{50, 1932}}) {
        RateSteering steering(rateHz, deviceFrames);
        for (int i = 0; i < c.dryRuns; ++i) steering.widenTarget();
        EXPECT_EQ(steering.target(), c.target) << c.dryRuns << " dry runs";
    }
}

}   // namespace

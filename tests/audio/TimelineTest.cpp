#include <gtest/gtest.h>

#include "audio/Timeline.hpp"
#include "show/TickRate.hpp"

namespace {

using namespace audio;

TEST(Timeline, RetracesLandOnTheChipGridWithoutDrift) {
    struct Case {
        std::uint64_t retrace;
        std::uint64_t sample;
    };
    // 453150 retraces are exactly 321443141 samples (about 6466 s); a day is about 6055459 retraces.
    for (const Case& c : {Case{0, 0}, Case{1, 709}, Case{2, 1418}, Case{3, 2128}, Case{453'150, 321'443'141},
                          Case{453'150 * 40, 321'443'141ull * 40}, Case{6'055'459, 4'295'455'723}}) {
        EXPECT_EQ(chipSampleAtRetrace(c.retrace), c.sample) << c.retrace;
    }
    // Adding a rounded per-retrace count would be 0.354 samples a retrace out; the exact
    // position is within one sample of the real-valued product after a day of frames.
    const std::uint64_t day = 6'055'459;
    const double exact = static_cast<double>(day) * 3'579'545.0 / 72.0 / (25'175'000.0 / 359'200.0);
    EXPECT_NEAR(static_cast<double>(chipSampleAtRetrace(day)), exact, 1.0);
}

TEST(Timeline, OutputRatesFollowTheChipExactly) {
    EXPECT_EQ(samplesAtRate(0, 48'000), 0u);
    EXPECT_EQ(samplesAtRate(1, 48'000), 1u);
    // One hour of chip samples (3579545 * 3600 / 72) is one hour at every rate.
    const std::uint64_t hour = 3'579'545ull * 3600 / 72;
    EXPECT_EQ(samplesAtRate(hour, 48'000), 48'000ull * 3600);
    EXPECT_EQ(samplesAtRate(hour, 44'100), 44'100ull * 3600);
    EXPECT_EQ(samplesAtRate(hour, 96'000), 96'000ull * 3600);
    // The chip's nominal rate is its own samples.
    EXPECT_EQ(samplesAtRate(hour, 49'716), hour);
}

TEST(Timeline, WritesInOneRetraceAreTwoSamplesApartAndNeverOverlap) {
    WriteClock clock;
    EXPECT_EQ(clock.place(0, 0), 0u);
    EXPECT_EQ(clock.place(0, 1), 2u);
    EXPECT_EQ(clock.place(0, 2), 4u);
    EXPECT_EQ(clock.place(1, 0), 709u);
    EXPECT_EQ(clock.place(1, 1), 711u);
    EXPECT_EQ(clock.place(3, 0), 2128u);
    // A retrace holds 354 writes; one with more pushes the next retrace's writes back, never onto them.
    WriteClock busy;
    for (std::uint32_t i = 0; i < 400; ++i) EXPECT_EQ(busy.place(10, i), 7093u + 2 * i);
    EXPECT_EQ(busy.place(11, 0), 7893u);
    EXPECT_EQ(busy.place(11, 1), 7895u);
    EXPECT_EQ(busy.place(12, 0), chipSampleAtRetrace(12));
    EXPECT_EQ(busy.nextFree(), chipSampleAtRetrace(12) + 2);
}

TEST(Timeline, PlayerTicksFallOnEverySecondRetrace) {
    // 35.043 ticks a second: tick 35043 is 1000 seconds in, on the chip's clock too.
    const std::uint64_t sample = chipSampleAtRetrace(35'043 * show::retracesPerPlayerTick);
    EXPECT_NEAR(static_cast<double>(sample) / (3'579'545.0 / 72.0), 1000.0, 0.01);
}

}   // namespace

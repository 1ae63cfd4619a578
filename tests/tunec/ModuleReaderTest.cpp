// The module reader takes its lines, their ticks and the volume each note starts at from the
// player itself, so it follows the player where a compiled module never goes: a break at speed 0,
// a jump forward in the order list, a volume slide's parameter past the slides the compiler writes.
#include <gtest/gtest.h>

#include "ModuleBuilder.hpp"
#include "ModuleReader.hpp"

namespace {

using namespace musictest;

TEST(ModuleReader, PlaysThePassAsThePlayerDoes) {
    InstrumentBytes loud{};
    loud[2] = 0x10;   // the carrier's level: volume 47
    struct Case {
        const char* name;
        ModuleBuilder module;
        std::vector<int> lineTicks;
        std::vector<int> linePositions;
        std::vector<int> volumes;   // of the note events, in order
    };
    const auto breaking = [](int speed) { return Pattern{{0, {effect(0, 0xF, speed), effect(1, 0xD, 0)}}}; };
    const auto slide = [&](int parameter) {
        return ModuleBuilder{}.speed(3).instrument(1, loud).orders({0}).pattern(
            0, {{0, {noteOn(0, 4, 1, 1, 0xA, parameter)}}, {1, {noteOn(0, 4, 3), effect(1, 0xD, 0)}}});
    };
    const Case cases[] = {
        {"a line breaking at speed 0 lasts one tick",
         ModuleBuilder{}.speed(2).orders({0, 1}).pattern(0, breaking(0)).pattern(1, breaking(2)),
         {1, 3},
         {0, 1},
         {}},
        {"a jump forward is followed",
         ModuleBuilder{}.speed(3).orders({0, 0x82, 1}).pattern(0, breaking(3)).pattern(1, breaking(2)),
         {4, 3},
         {0, 2},
         {}},
        {"a slide softer", slide(5), {3, 4}, {0, 0}, {47, 32}},
        {"a slide louder", slide(55), {3, 4}, {0, 0}, {47, 62}},
        // The player takes the step as a signed byte: 200 slides 106 steps softer a tick.
        {"a slide parameter of 200", slide(200), {3, 4}, {0, 0}, {47, 0}},
    };
    for (Case c : cases) {
        const Bytes image = c.module.build();
        const tunec::ModuleSummary summary = tunec::readModule(image);
        ASSERT_FALSE(summary.error) << c.name << ": " << *summary.error;
        EXPECT_EQ(summary.lineTicks, c.lineTicks) << c.name;
        EXPECT_EQ(summary.linePositions, c.linePositions) << c.name;
        long total = 0;
        for (int ticks : c.lineTicks) total += ticks;
        EXPECT_EQ(summary.loopTicks, total) << c.name;
        std::vector<int> volumes;
        for (const auto& event : summary.events) volumes.push_back(event.volume);
        EXPECT_EQ(volumes, c.volumes) << c.name;
    }
}

}   // namespace

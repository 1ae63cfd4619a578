// The nine built-in modules as the show embeds them: each is a valid module small enough for the
// disk, plays between one and four minutes before it loops, and starts every channel cleanly on
// its first line (the player resets nothing between tunes).
#include <gtest/gtest.h>

#include <set>

#include "ModuleReader.hpp"
#include "data/BuiltInData.hpp"

namespace {

constexpr std::size_t maximumBytes = 12 * 1024;
constexpr long minimumTicks = 2110;   // 60.2 s at the player's 35.04 ticks a second
constexpr long maximumTicks = 8410;   // 240 s

TEST(BuiltInTunes, EachIsAValidModuleThatLoopsCleanly) {
    for (std::size_t k = 0; k < data::tuneModules.size(); ++k) {
        SCOPED_TRACE("menu entry " + std::to_string(k));
        EXPECT_LE(data::tuneModules[k].size(), maximumBytes);
        tunec::ModuleSummary summary = tunec::readModule(data::tuneModules[k]);
        ASSERT_FALSE(summary.error) << *summary.error;
        EXPECT_GE(summary.loopTicks, minimumTicks);
        EXPECT_LE(summary.loopTicks, maximumTicks);
        std::set<int> startedChannels;
        for (const auto& event : summary.events)
            if (event.tick == 0 && event.instrument != 0) startedChannels.insert(event.channel);
        EXPECT_EQ(startedChannels.size(), 9u);
        for (const auto& event : summary.events) {
            if (event.instrument != 0) {
                EXPECT_TRUE(summary.instruments[static_cast<std::size_t>(event.instrument)]);
            }
        }
    }
}

}  // namespace

// The nine built-in modules as the show embeds them: each keeps its menu entry's initial speed,
// description flag and order length, runs at least 60 seconds before it loops, and starts
// every channel cleanly on its first line (the player resets nothing between tunes).
#include <gtest/gtest.h>

#include <set>

#include "ModuleReader.hpp"
#include "data/BuiltInData.hpp"

namespace {

struct EntryFrame {
    int speed;
    bool description;
    int orderLength;
};
constexpr std::array<EntryFrame, data::menuEntryCount> frames{{
    {5, true, 8}, {2, true, 16}, {5, true, 8}, {4, true, 14}, {6, false, 8},
    {4, false, 11}, {3, true, 16}, {2, true, 30}, {7, true, 4},
}};
constexpr long minimumTicks = 2110;   // 60.2 s at the player's 35.04 ticks a second

TEST(BuiltInTunes, EachMeetsItsEntrysFrame) {
    for (std::size_t k = 0; k < frames.size(); ++k) {
        SCOPED_TRACE("menu entry " + std::to_string(k));
        tunec::ModuleSummary summary = tunec::readModule(data::tuneModules[k]);
        ASSERT_FALSE(summary.error) << *summary.error;
        EXPECT_EQ(summary.speed, frames[k].speed);
        EXPECT_EQ(summary.hasDescription, frames[k].description);
        EXPECT_EQ(static_cast<int>(summary.order.size()), frames[k].orderLength);
        EXPECT_GE(summary.loopTicks, minimumTicks);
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

// The frame update's contract with its callers, and the pulse of the selected menu line: its pace, its
// colours and the one DAC entry it writes.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "data/BuiltInData.hpp"
#include "display/FrameUpdate.hpp"
#include "fake/FakePlatform.hpp"

namespace {

// DAC writes of one frameUpdate call to the menu entries 128..137.
std::vector<fake::DacWrite> menuWrites(const fake::FakePlatform& machine, std::size_t from) {
    std::vector<fake::DacWrite> result;
    for (std::size_t i = from; i < machine.dacWrites().size(); ++i) {
        const fake::DacWrite& w = machine.dacWrites()[i];
        // Only the first entry is tested, so a 16-colour block starting at 112 is left out. Entry
        // 137, the text colour, stays in so that a stray write there reaches the tests.
        if (w.first >= 128 && w.first <= 137) result.push_back(w);
    }
    return result;
}

// Effects and machine live as long as the Pulse, so the phase of the pulse carries over from one
// call of frame to the next and a test can count calls from the start.
struct Pulse {
    std::unique_ptr<display::Effects> effects = std::make_unique<display::Effects>();
    fake::FakePlatform machine;
    // Calls frameUpdate once and returns its menu writes.
    std::vector<fake::DacWrite> frame(std::uint8_t selection) {
        const std::size_t before = machine.dacWrites().size();
        display::frameUpdate(*effects, selection, machine);
        return menuWrites(machine, before);
    }
};

TEST(Highlight, StartsOnTheSecondCallWithTheSecondColourAndStepsEverySecondCall) {
    Pulse pulse;
    EXPECT_TRUE(pulse.frame(0).empty());
    int expectedIndex = 1;
    // An even call c shows colour (c / 2) % 16: call 2 colour 1, call 30 colour 15, call 32 colour
    // 0. Seventy calls make 35 steps, enough to wrap twice.
    for (int call = 2; call <= 70; ++call) {
        const auto writes = pulse.frame(0);
        if (call % 2 == 1) {
            EXPECT_TRUE(writes.empty()) << "call " << call;
            continue;
        }
        ASSERT_EQ(writes.size(), 1u) << "call " << call;
        EXPECT_EQ(writes[0].first, 128);
        ASSERT_EQ(writes[0].colours.size(), 1u);
        EXPECT_EQ(writes[0].colours[0], data::highlightColours[expectedIndex]) << "call " << call;
        expectedIndex = (expectedIndex + 1) % 16;
    }
}

TEST(Highlight, RepeatsEveryThirtyTwoCalls) {
    Pulse pulse;
    std::vector<std::vector<fake::DacWrite>> calls;
    for (int call = 0; call < 100; ++call) calls.push_back(pulse.frame(3));
    // Sixteen colours at two calls each make the period of 32.
    for (std::size_t call = 0; call + 32 < calls.size(); ++call) {
        ASSERT_EQ(calls[call].size(), calls[call + 32].size()) << "call " << call;
        if (!calls[call].empty()) {
            EXPECT_EQ(calls[call][0].colours, calls[call + 32][0].colours) << "call " << call;
        }
    }
}

TEST(Highlight, WritesOnlyTheSelectedLineAndNeverTheTextColour) {
    Pulse pulse;
    for (int call = 0; call < 64; ++call) {
        const std::uint8_t selection = static_cast<std::uint8_t>((call / 4) % 9);
        for (const fake::DacWrite& w : pulse.frame(selection)) {
            EXPECT_EQ(w.first, 128 + selection) << "call " << call;
            EXPECT_EQ(w.colours.size(), 1u);
        }
    }
    // Goes through the whole log, since frame() drops a block that starts below 128 even if it
    // reaches 137. The 16 colours from 112 end at 127 and pass.
    for (const fake::DacWrite& w : pulse.machine.dacWrites())
        EXPECT_FALSE(w.first <= 137 && 137 < w.first + w.colours.size()) << "a write from entry " << int(w.first);
}

TEST(Highlight, KeepsItsCycleWhenTheSelectionMoves) {
    Pulse pulse;
    pulse.frame(0);
    // This is the second call, the first that writes. at(0) throws if nothing was written, which
    // fails the test instead of reading past the end.
    const platform::Rgb6 onLineZero = pulse.frame(0).at(0).colours.at(0);   // colour 1
    pulse.frame(5);
    const auto moved = pulse.frame(5);
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved[0].first, 133);
    EXPECT_EQ(onLineZero, data::highlightColours[1]);
    EXPECT_EQ(moved[0].colours.at(0), data::highlightColours[2]);
}

TEST(FrameUpdate, TouchesNoChipRegisterAndOnlyItsOwnPaletteEntries) {
    Pulse pulse;
    // Nine is odd and the pulse steps every second call, so the stepping calls still reach all
    // nine lines: 1, 3, 5, 7, 0, 2, 4, 6, 8.
    for (int call = 0; call < 200; ++call) pulse.frame(static_cast<std::uint8_t>(call % 9));
    EXPECT_TRUE(pulse.machine.oplWrites().empty());
    EXPECT_TRUE(pulse.machine.oplPortTrace().empty());
    for (const fake::DacWrite& w : pulse.machine.dacWrites()) {
        const bool highlight = w.first >= 128 && w.first <= 136 && w.colours.size() == 1;
        const bool rotation = w.first == 112 && w.colours.size() == 16;
        EXPECT_TRUE(highlight || rotation) << "a write of " << w.colours.size() << " from entry " << int(w.first);
    }
    // Drawing stays on the visible screen.
    for (std::size_t i = platform::visiblePixels; i < platform::frameBufferWindow; ++i)
        ASSERT_EQ(pulse.machine.screen().pixels[i], 0) << "offset " << i;
}

}   // namespace

// The web host's machine: browser key codes as PC keys, the keyboard's typematic repeat in show
// time, and retraces coming in the batches the page allows.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "data/BuiltInData.hpp"
#include "web/WebKeys.hpp"
#include "web/WebMachine.hpp"
#include "web/WebMenu.hpp"

namespace {

TEST(WebKeys, BrowserKeyCodesGiveTheMakeCodesOfThePcKeys) {
    struct Case {
        const char* code;
        int make;   // -1: not a key of the PC keyboard
    };
    const Case cases[] = {
        {"ArrowUp", 0x48}, {"ArrowDown", 0x50},   {"ArrowLeft", 0x4B}, {"ArrowRight", 0x4D},
        {"Enter", 0x1C},   {"NumpadEnter", 0x1C}, {"Escape", 0x01},    {"Space", 0x39},
        {"KeyA", 0x1E},    {"KeyZ", 0x2C},        {"KeyQ", 0x10},      {"Digit1", 0x02},
        {"Digit0", 0x0B},  {"F1", 0x3B},          {"F10", 0x44},       {"F12", 0x58},
        {"Numpad8", 0x48}, {"Numpad2", 0x50},     {"ShiftLeft", 0x2A}, {"Quote", 0x28},
        {"", -1},          {"Key", -1},           {"KeyAB", -1},       {"F13", -1},
        {"MetaLeft", -1},  {"arrowup", -1},       {"Digit", -1},       {"Fn", -1},
    };
    for (const Case& c : cases) {
        const std::optional<std::uint8_t> make = web::makeCodeForDomCode(c.code);
        EXPECT_EQ(make ? *make : -1, c.make) << c.code;
    }
}

TEST(WebKeys, TheKnownCodesAreEveryCodeThatHasAMakeCodeAndNoOther) {
    const std::string codes = web::knownDomCodes();
    std::vector<std::string> listed;
    for (std::size_t at = 0; at <= codes.size();) {
        const std::size_t end = std::min(codes.find(' ', at), codes.size());
        listed.push_back(codes.substr(at, end - at));
        at = end + 1;
    }
    for (const std::string& code : listed) EXPECT_TRUE(web::makeCodeForDomCode(code)) << code;
    for (const char* code :
         {"ArrowUp", "ArrowDown", "Enter", "Escape", "KeyA", "KeyZ", "Digit0", "F1", "F12", "Numpad8"}) {
        EXPECT_NE(std::find(listed.begin(), listed.end(), code), listed.end()) << code;
    }
    EXPECT_EQ(std::find(listed.begin(), listed.end(), "F13"), listed.end());
}

// Taps in the show's pixels: a line's band is its glyph rows and the row under it, across the
// longest line and a cell either side (columns 102..229).
TEST(WebMenu, APointFallsOnTheMenuLineWhoseBandHoldsIt) {
    struct Case {
        double x, y;
        int line;
    };
    const Case cases[] = {
        {150, 70, 0},    {150, 69, 0},   {150, 76.9, 0},  {150, 77, 1},  {110, 80, 1},  {229.9, 134, 8}, {102, 140, 8},
        {150, 68.9, -1}, {150, 141, -1}, {101.9, 80, -1}, {230, 80, -1}, {150, 20, -1}, {150, 160, -1},  {-5, -5, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(web::menuLineAt(c.x, c.y), c.line) << c.x << ", " << c.y;
}

TEST(WebMenu, TitlesAreTheMenuLinesText) {
    EXPECT_EQ(web::menuTitle(0), "NEON HIGHWAY");
    EXPECT_EQ(web::menuTitle(1), "DOWNPOUR");
    EXPECT_EQ(web::menuTitle(8), "AFTER THE SHOW");
    for (int k = 0; k < data::menuEntryCount; ++k)
        EXPECT_EQ(web::menuTitle(k).size(), std::size_t(data::menuLineLengths[k])) << k;
    EXPECT_EQ(web::menuTitle(9), "");
    EXPECT_EQ(web::menuTitle(-1), "");
}

class WebMachineTest : public ::testing::Test {
protected:
    // The retraces at which the machine asked the page, and the batch the page answers with.
    std::vector<std::uint64_t> asked;
    std::uint32_t batch = 1;
    web::WebMachine machine{[this](std::uint64_t next) {
        asked.push_back(next);
        return batch;
    }};

    // Runs n retraces; returns how many keystrokes each one queued (and takes them).
    std::vector<int> run(int n) {
        std::vector<int> queued;
        for (int i = 0; i < n; ++i) {
            machine.waitRetrace();
            int count = 0;
            for (; machine.keystrokeWaiting(); ++count) machine.takeKeystroke();
            queued.push_back(count);
        }
        return queued;
    }
};

TEST_F(WebMachineTest, AHeldKeyRepeatsAfterHalfASecondAtTheKeyboardsRate) {
    machine.keyboard().press(0x50, {});
    const std::vector<int> queued = run(140);
    std::vector<int> repeatsAt;
    for (int i = 0; i < 140; ++i) {
        if (queued[i] > 0) repeatsAt.push_back(i + 1);
    }
    // The press at retrace 1; repeats from 500 ms on (retrace 36 is the first at or after it),
    // then every 91.7 ms: 7 keystrokes in the first second, 18 in two.
    ASSERT_GE(repeatsAt.size(), 3u);
    EXPECT_EQ(repeatsAt[0], 1);
    EXPECT_EQ(repeatsAt[1], 1 + 36);
    EXPECT_EQ(std::count_if(repeatsAt.begin(), repeatsAt.end(), [](int r) { return r <= 71; }), 7);
    EXPECT_EQ(repeatsAt.size(), 18u);
    EXPECT_EQ(machine.readKeyboardPort(), 0x50);

    machine.keyboard().release(0x50);
    const std::vector<int> afterRelease = run(140);
    EXPECT_EQ(std::count(afterRelease.begin(), afterRelease.end(), 0), 140);
    EXPECT_EQ(machine.readKeyboardPort(), 0xD0);
}

TEST_F(WebMachineTest, LosingTheKeyboardReleasesTheHeldKeyAndAnotherKeyTakesOverTheRepeat) {
    machine.keyboard().press(0x48, {});
    run(20);
    machine.keyboard().press(0x50, {});   // the last key pressed repeats, from its own press on
    std::vector<int> queued = run(37);
    EXPECT_EQ(queued.front(), 1);
    EXPECT_EQ(queued.back(), 1);
    EXPECT_EQ(std::count(queued.begin(), queued.end(), 1), 2);

    machine.keyboard().releaseAll();
    EXPECT_EQ(machine.readKeyboardPort(), 0xD0);
    queued = run(140);
    EXPECT_EQ(std::count(queued.begin(), queued.end(), 0), 140);
}

TEST_F(WebMachineTest, KeystrokesFollowTheModifiersAsTheBiosReportsThem) {
    struct Case {
        common::Modifiers modifiers;
        std::uint8_t ascii;
    };
    const Case cases[] = {
        {{}, 'a'},
        {{.shift = true}, 'A'},
        {{.capsLock = true}, 'A'},
        {{.shift = true, .capsLock = true}, 'a'},
        {{.control = true}, 0x01},
        {{.alt = true}, 0x00},
    };
    for (const Case& c : cases) {
        machine.keyboard().press(0x1E, c.modifiers);
        machine.keyboard().release(0x1E);
        ASSERT_TRUE(machine.keystrokeWaiting());
        const platform::Keystroke key = machine.takeKeystroke();
        EXPECT_EQ(key.ascii, c.ascii);
        EXPECT_EQ(key.scan, 0x1E);
    }
    machine.keyboard().press(0x2A, {.shift = true});   // Shift alone queues nothing but reads at the port
    EXPECT_FALSE(machine.keystrokeWaiting());
    EXPECT_EQ(machine.readKeyboardPort(), 0x2A);
}

TEST_F(WebMachineTest, ThePageIsAskedAgainOnlyWhenTheBatchItAllowedHasPassed) {
    batch = 3;
    run(10);
    EXPECT_EQ(asked, (std::vector<std::uint64_t>{1, 4, 7, 10}));
    EXPECT_EQ(machine.retraces(), 10u);
    batch = 0;   // an answer of none still lets the show move on, a retrace at a time
    run(4);
    EXPECT_EQ(asked, (std::vector<std::uint64_t>{1, 4, 7, 10, 13, 14}));
}

}   // namespace

/*
 * Pins down key names as BIOS keystrokes and the conversion between retrace counts and ticks at a
 * chosen rate. The key tests compare literal codes and walk the whole key table. The clock tests
 * use spans whose length is known exactly, so accumulated rounding shows up as a wrong integer.
 */
#include <gtest/gtest.h>

#include "common/RetraceClock.hpp"
#include "platform/KeyTable.hpp"

TEST(PcKeys, NamesGiveTheBiosKeystrokesOfAPcKeyboard) {
    struct Case {
        const char* name;
        std::uint8_t ascii;
        std::uint8_t scan;
    };
    const Case cases[] = {
        {"enter", 0x0D, 0x1C},     {"esc", 0x1B, 0x01},   {"up", 0x00, 0x48},    {"down", 0x00, 0x50},
        {"left", 0x00, 0x4B},      {"right", 0x00, 0x4D}, {"space", 0x20, 0x39}, {"tab", 0x09, 0x0F},
        {"backspace", 0x08, 0x0E}, {"a", 'a', 0x1E},      {"A", 'A', 0x1E},      {"z", 'z', 0x2C},
        {"0", '0', 0x0B},          {"7", '7', 0x08},      {"f1", 0x00, 0x3B},    {"F10", 0x00, 0x44},
        {"f12", 0x00, 0x86},       {"ENTER", 0x0D, 0x1C}, {"Down", 0x00, 0x50},
    };
    for (const Case& c : cases) {
        const std::optional<platform::Keystroke> key = platform::keystrokeForName(c.name);
        ASSERT_TRUE(key) << c.name;
        EXPECT_EQ(key->ascii, c.ascii) << c.name;
        EXPECT_EQ(key->scan, c.scan) << c.name;
    }
    // `esc-port` fails here although the recorder's --keys accepts it: it is no BIOS keystroke and
    // needs its own handling.
    for (const char* unknown : {"", "f13", "f0", "escape", "esc-port", "ab", "shift", "@"}) {
        EXPECT_FALSE(platform::keystrokeForName(unknown)) << unknown;
    }
}

TEST(PcKeys, MakeCodesAreUniqueAndBelowTheBreakFlag) {
    for (const platform::PcKey& key : platform::pcKeys) {
        EXPECT_LT(key.make, platform::breakFlag) << key.name;
        // Compares addresses, so two entries sharing a make code fail: the lookup can return just
        // one of them.
        EXPECT_EQ(platform::pcKeyByMake(key.make), &key) << key.name;
    }
    EXPECT_EQ(platform::pcKey("esc").make, 0x01);
}

TEST(RetraceClock, PositionsComeFromTheAbsoluteCountWithoutDrift) {
    // 25.175 MHz / (800 x 449): 1007 frames last exactly 14368 ms, 5035 exactly 3168144 samples at 44.1 kHz.
    EXPECT_EQ(common::ticksAtRetrace(1007 * 3600, 1000), 14368u * 3600);
    // 5035 retraces hold 5035 x 629 + 1129 samples; rounding each retrace to 629 would lose
    // 1129000 samples here.
    EXPECT_EQ(common::ticksAtRetrace(5035 * 1000, 44100), 3168144u * 1000);
    // One retrace lasts 14.268 ms and the fraction is dropped.
    EXPECT_EQ(common::ticksAtRetrace(1, 1000), 14u);
    EXPECT_EQ(common::ticksAtRetrace(70086, 1), 999u);   // 70086 frames fall just short of 1000 s
    EXPECT_EQ(common::ticksAtRetrace(70087, 1), 1000u);
    EXPECT_NEAR(platform::retraceRateHz, 70.0863, 0.0001);
    // Ten minutes take 42051.78 retraces; the first retrace at or after them is 42052.
    EXPECT_EQ(common::retracesInTicks(600, 1), 42052u);
    // A day of nanoseconds does not overflow.
    EXPECT_EQ(common::ticksAtRetrace(1007ull * 6'000'000, 1'000'000'000), 14368ull * 6'000'000 * 1'000'000);
}

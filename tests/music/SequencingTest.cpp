/*
 * Checks which pattern line plays on which tick, and where play goes at the end of a pattern, on a
 * break or at a jump marker in the order list. Many patterns are built from marker entries, whose
 * set volume value carries the line number on the channel that stands for the pattern. The helpers
 * run the player tick by tick and turn the recorded level writes back into (pattern, line) pairs
 * or tick numbers, so expectations stay short lists. Several tests use speed 1, where a pattern
 * played through without a break takes 64 ticks, and their tick counts rest on that.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "PlayerRig.hpp"

using namespace musictest;

namespace {

// Marker k on channel p marks line k of pattern p (p < 9), so the played lines can be read back.
Pattern markedLines(int pattern, std::vector<int> lines) {
    Pattern out;
    // Lines are stored in the order given, unsorted, which the test of out-of-order lines relies
    // on.
    for (int line : lines) out.push_back({line, {marker(pattern, line)}});
    return out;
}

Pattern allLines(int pattern) {
    std::vector<int> lines;
    for (int l = 0; l < 64; ++l) lines.push_back(l);
    return markedLines(pattern, lines);
}

// (pattern, line) for every marked line played in `ticks` ticks.
using Played = std::vector<std::pair<int, int>>;
// Reads channels 0 to patterns - 1 after each tick. Pairs come out in tick order, and by channel
// within a tick, so a marker on a channel whose pattern holds no data still shows up as a line
// that should not have played.
Played playedLines(PlayerRig& rig, int ticks, int patterns = 4) {
    Played out;
    for (int t = 0; t < ticks; ++t) {
        const Writes w = rig.tick();
        for (int p = 0; p < patterns; ++p) {
            for (int line : markersOf(w, p)) out.emplace_back(p, line);
        }
    }
    return out;
}

// The ticks (1-based) on which channel 0's marker was written.
std::vector<int> markerTicks(PlayerRig& rig, int ticks) {
    std::vector<int> out;
    for (int t = 1; t <= ticks; ++t) {
        // tick() clears the log first, so a marker counts only for the tick that wrote it.
        if (!markersOf(rig.tick(), 0).empty()) out.push_back(t);
    }
    return out;
}

}   // namespace

TEST(Sequencing, LinesComeEverySpeedTicks) {
    struct Case {
        int speed;
        std::vector<int> expected;
    };
    const Case cases[] = {{6, {1, 7, 13, 19}},
                          {1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}},
                          {3, {1, 4, 7, 10, 13, 16, 19}}};
    for (const Case& c : cases) {
        PlayerRig rig;
        ModuleBuilder m;
        m.speed(c.speed).pattern(0, allLines(0));
        rig.start(m);
        EXPECT_EQ(markerTicks(rig, 20), c.expected) << "speed " << c.speed;
    }
}

TEST(Sequencing, SpeedEffects) {
    struct Case {
        const char* name;
        int headerSpeed;
        Pattern pattern;
        std::vector<int> expected;   // ticks with a marker on channel 0
        int ticks;
    };
    // The tick counts end before the pattern could repeat: at speed 2 its 64 lines take 128 ticks,
    // more than the 100 run here.
    const Case cases[] = {
        // The change applies to the line that carries it.
        {"speed 2 set on line 0",
         6,
         {{0, {marker(0, 0), effect(1, 0xF, 2)}}, {1, {marker(0, 1)}}, {2, {marker(0, 2)}}},
         {1, 3, 5},
         100},
        {"speed 0 gives 256 ticks a line",
         1,
         {{0, {marker(0, 0), effect(1, 0xF, 0)}}, {1, {marker(0, 1)}}},
         {1, 257},
         300},
        {"header speed 0", 0, {{0, {marker(0, 0)}}, {1, {marker(0, 1)}}}, {1, 257}, 300},
    };
    for (const Case& c : cases) {
        PlayerRig rig;
        ModuleBuilder m;
        m.speed(c.headerSpeed).pattern(0, c.pattern);
        rig.start(m);
        EXPECT_EQ(markerTicks(rig, c.ticks), c.expected) << c.name;
    }
}

TEST(Sequencing, OrderListAndJumps) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> orders;
        std::vector<int> expected;   // patterns whose line 0 plays, in order
    };
    // An order byte with bit 7 set is a jump to the position in its low bits: 83h goes to position
    // 3, so {0, 83h, 1, 2} plays patterns 0 and 2 and skips pattern 1. Positions that play as an
    // empty pattern write no marker and are therefore absent from the expected lists.
    const Case cases[] = {
        {"wraps after the last position", {0, 1, 2}, {0, 1, 2, 0, 1}},
        {"jump marker back", {0, 1, 0x80}, {0, 1, 0, 1, 0}},
        {"jump marker forward", {0, 0x83, 1, 2}, {0, 2, 0, 2, 0}},
        {"chain of markers", {0, 0x82, 0x83, 1}, {0, 1, 0, 1, 0}},
        // Outside the format; these are the player's choices.
        {"jump target beyond the list restarts at 0", {1, 2, 0xA0}, {1, 2, 1, 2, 1}},
        {"pattern number above 31 plays as an empty pattern", {0, 40, 1}, {0, 1, 0, 1, 0}},
        {"cycle of markers plays as an empty pattern", {0, 0x82, 0x81, 1}, {0, 1, 0, 1, 0}},
    };
    for (const Case& c : cases) {
        PlayerRig rig;
        ModuleBuilder m;
        m.speed(1).orders(c.orders).pattern(0, allLines(0)).pattern(1, allLines(1)).pattern(2, allLines(2));
        rig.start(m);
        std::vector<int> starts;
        // Twice 64 ticks for each expected start leaves time for the silent patterns between them;
        // five starts give 710 ticks.
        for (const auto& [pattern, line] : playedLines(rig, 64 * 2 * static_cast<int>(c.expected.size()) + 70, 3)) {
            if (line == 0 && starts.size() < c.expected.size()) starts.push_back(pattern);
        }
        EXPECT_EQ(starts, c.expected) << c.name;
    }
}

TEST(Sequencing, JumpLandsOnItsPosition) {
    PlayerRig rig;
    ModuleBuilder m;
    m.speed(1).orders({0, 1, 0x80}).pattern(0, {{63, {marker(0, 63)}}});
    rig.start(m);
    // 128 ticks at speed 1 play positions 0 and 1 to their ends. The marker at position 2 is then
    // followed at once, leaving orderPosition at its target 0 rather than at 2.
    rig.tick(64 * 2);
    EXPECT_EQ(rig.player.orderPosition, 0);
    EXPECT_FALSE(music::nextPattern(rig.player)) << "pattern 1 has no data";
    EXPECT_EQ(rig.player.orderPosition, 1);
    EXPECT_TRUE(music::nextPattern(rig.player));
    EXPECT_EQ(rig.player.orderPosition, 0);
}

TEST(Sequencing, EmptyPatternHoldsNotesAndClearsSlides) {
    PlayerRig rig;
    ModuleBuilder m;
    m.speed(1).orders({0, 1, 0}).pattern(0, {{63, {noteOn(3, 4, 9, 0, 0x1, 2)}}});
    rig.start(m);
    rig.tick(64);
    EXPECT_EQ(rig.player.channels[3].pitchSlide, 2);
    const Writes emptyPattern = rig.tick(64);
    EXPECT_TRUE(emptyPattern.empty()) << "no key-off, no slide";
    EXPECT_EQ(rig.player.channels[3].pitchSlide, 0);
    EXPECT_EQ(rig.player.channels[3].keyBlock & 0x20, 0x20) << "the note still sounds";
}

TEST(Sequencing, PatternBreaks) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> orders;
        Pattern first, second;
        Played expected;   // the first lines played, (pattern, line)
    };
    const Case cases[] = {
        {"break to a stored line",
         {0, 1},
         {{20, {marker(0, 20), effect(4, 0xD, 10)}}},
         markedLines(1, {5, 10, 12}),
         {{0, 20}, {1, 10}, {1, 12}, {0, 20}}},
        {"break to a line not stored waits for the next",
         {0, 1},
         {{20, {marker(0, 20), effect(4, 0xD, 11)}}},
         markedLines(1, {5, 10, 12, 30}),
         {{0, 20}, {1, 12}, {1, 30}, {0, 20}}},
        {"break to line 63",
         {0, 1},
         {{0, {marker(0, 0), effect(4, 0xD, 63)}}},
         markedLines(1, {62, 63}),
         {{0, 0}, {1, 63}, {0, 0}}},
        {"parameter 64 does not break",
         {0, 1},
         {{0, {marker(0, 0), effect(4, 0xD, 64)}}, {1, {marker(0, 1)}}},
         markedLines(1, {0}),
         {{0, 0}, {0, 1}, {1, 0}}},
        {"break beyond the last stored line",
         {0, 1, 2},
         {{3, {marker(0, 3), effect(4, 0xD, 40)}}},
         markedLines(1, {5, 39}),
         {{0, 3}, {0, 3}}},
        {"break into an empty pattern",
         {0, 2, 1},
         {{3, {marker(0, 3), effect(4, 0xD, 4)}}},
         markedLines(1, {0, 4}),
         {{0, 3}, {1, 0}, {1, 4}, {0, 3}}},
        {"break on the last position goes to 0",
         {1, 0},
         {{0, {marker(0, 0)}}},
         {{2, {marker(1, 2), effect(4, 0xD, 0)}}},
         {{1, 2}, {0, 0}, {1, 2}}},
        {"entries after the breaking one are not played",
         {0, 1},
         {{0, {marker(0, 0), effect(5, 0xA, 2), effect(4, 0xD, 1), marker(2, 0), marker(3, 0)}}},
         markedLines(1, {1}),
         {{0, 0}, {1, 1}, {0, 0}}},
        // Skipped lines mix 3-byte entries and 4-byte ones, with parameters that look like line bytes.
        {"skipping reads entries of 3 and 4 bytes",
         {0, 1},
         {{0, {marker(0, 0), effect(4, 0xD, 9)}}},
         {{1, {raw(5, 0x41, 0x00), raw(6, 0x00, 0x04, 0x89), raw(7, 0x42, 0x10)}},
          {8, {raw(8, 0x00, 0x0B, 0x09)}},
          {9, {marker(1, 9)}}},
         {{0, 0}, {1, 9}, {0, 0}}},
    };
    for (const Case& c : cases) {
        PlayerRig rig;
        ModuleBuilder m;
        m.speed(1).orders(c.orders).pattern(0, c.first).pattern(1, c.second);
        rig.start(m);
        Played seen = playedLines(rig, 200, 4);
        // Only the start of the played list is compared, as play loops on. If fewer lines were
        // seen than expected, the sizes still differ and the check fails.
        seen.resize(std::min(seen.size(), c.expected.size()));
        EXPECT_EQ(seen, c.expected) << c.name;
    }
}

TEST(Sequencing, BreakingLineLastsOneTickLonger) {
    PlayerRig rig;
    ModuleBuilder m;
    m.speed(3).orders({0, 0}).pattern(0, {{0, {marker(0, 0)}}, {1, {marker(0, 1), effect(1, 0xD, 0)}}});
    rig.start(m);
    EXPECT_EQ(markerTicks(rig, 12), (std::vector<int>{1, 4, 8, 11}));
}

TEST(Sequencing, LinesAfterTheLastStoredLineHaveNoEvents) {
    PlayerRig rig;
    ModuleBuilder m;
    m.speed(1).orders({0, 1}).pattern(0, markedLines(0, {40})).pattern(1, markedLines(1, {0}));
    Bytes image = m.build();
    // Whatever follows the pattern's data must not be taken for more lines.
    const std::size_t end = m.patternDataOffset(1);
    Bytes tail{41, 0x80, 0x00, 0x0C, 0x05};
    image.insert(image.begin() + static_cast<long>(end), tail.begin(), tail.end());
    // Pattern 1 moved up by the tail's five bytes, so its table entry has to follow. Only the
    // entry's low byte is rewritten, which requires that the move leaves the high byte unchanged.
    image[m.patternTableOffset() + 2] = static_cast<std::uint8_t>(end + tail.size());
    rig.start(image);
    EXPECT_EQ(playedLines(rig, 70, 2), (Played{{0, 40}, {1, 0}}));
}

TEST(Sequencing, LinesOutOfOrderEndThePattern) {
    PlayerRig rig;
    ModuleBuilder m;
    m.speed(1).orders({0, 1}).pattern(0, markedLines(0, {10, 5, 20})).pattern(1, markedLines(1, {0}));
    rig.start(m);
    EXPECT_EQ(playedLines(rig, 70, 2), (Played{{0, 10}, {1, 0}}));
}

// The entries ahead of the marker carry a note with set volume, a break and a speed change. Their
// bytes must still be read past to reach the marker, but none may act: the break would cut the
// marker off and the speed would become 1.
TEST(Sequencing, ChannelsAbove8AreIgnoredWholly) {
    PlayerRig rig;
    ModuleBuilder m;
    m.speed(2).orders({0, 1}).pattern(
        0, {{0, {raw(9, 0x41, 0x1C, 5), raw(12, 0x00, 0x0D, 0), raw(0x7F, 0x00, 0x0F, 1), marker(0, 0)}},
            {1, {marker(0, 1)}}});
    rig.start(m);
    const Writes first = rig.tick();
    EXPECT_EQ(first, (Writes{{0x43, 63}})) << "only channel 0's marker";
    EXPECT_EQ(rig.player.speed, 2);
    EXPECT_EQ(markerTicks(rig, 4), std::vector<int>{2});
}

TEST(Sequencing, TickReportsWhatPlayDid) {
    // One word a tick: "." for a countdown tick, else the line played, with "p" when play went on
    // to another order position and "w" when that was a wrap.
    struct Case {
        const char* name;
        int speed;
        std::vector<std::uint8_t> orders;
        Pattern first;
        const char* expected;
    };
    const Case cases[] = {
        {"a break goes on, and wraps from the last position",
         2,
         {0, 0},
         {{1, {effect(0, 0xD, 0)}}},
         "0 . 1p . . 0 . 1w . . 0"},
        {"after line 63", 1, {0, 0}, {{0, {effect(0, 0xD, 62)}}}, "0p . 62 63w 0p . 62 63w"},
        {"a jump back wraps", 1, {0, 0, 0x81}, {{0, {effect(0, 0xD, 0)}}}, "0p . 0w . 0w ."},
        {"a jump forward does not", 1, {0, 0x83, 0, 0}, {{0, {effect(0, 0xD, 0)}}}, "0p . 0w . 0p . 0w"},
    };
    for (const Case& c : cases) {
        PlayerRig rig;
        ModuleBuilder m;
        m.speed(c.speed).orders(c.orders).pattern(0, c.first);
        rig.start(m);
        std::string seen;
        // Words are separated by single spaces, so spaces plus one is the number of ticks to run.
        const auto words =
            static_cast<std::size_t>(std::count(c.expected, c.expected + std::strlen(c.expected), ' ') + 1);
        for (std::size_t tick = 0; tick < words; ++tick) {
            const music::TickReport report = music::playerTick(rig.player, rig.chip);
            // The flags nest: a pattern change is reported only on a tick that plays a line, and a
            // wrap only together with a pattern change.
            EXPECT_TRUE(report.linePlayed || !report.patternChanged) << c.name;
            EXPECT_TRUE(report.patternChanged || !report.orderWrapped) << c.name;
            if (!seen.empty()) seen += ' ';
            if (!report.linePlayed) {
                seen += '.';
                continue;
            }
            seen += std::to_string(report.line) + (report.orderWrapped ? "w" : report.patternChanged ? "p" : "");
        }
        EXPECT_EQ(seen, c.expected) << c.name;
    }
}

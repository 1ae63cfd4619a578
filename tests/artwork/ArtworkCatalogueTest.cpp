// The built artwork against the places, sizes and ranges the show relies on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "Layout.hpp"
#include "data/BuiltInData.hpp"

namespace {

using artc::Box;

// No bounds check: callers keep x within 0..319 and y below data::logoRows.
std::uint8_t logoPixel(int x, int y) { return data::logoImage[std::size_t(y) * 320 + std::size_t(x)]; }

// Reads a little-endian word as 0..65535; callers that need a signed value cast it to int16_t
// themselves.
int word(std::size_t at) { return data::spriteImage[at] | (data::spriteImage[at + 1] << 8); }

// Row and column are relative to the sprite's position, so both can be negative.
struct Run {
    int row;
    int firstColumn;
    int length;
};

// Walks the run-format image the way the sprite drawing does, from a position at offset 0.
std::vector<Run> spriteRuns() {
    std::vector<Run> runs;
    // The image is a word holding the run count, then for each run a signed word to skip, a length
    // byte and that many pixels.
    const int count = word(0);
    std::size_t at = 2;
    int offset = 0;
    for (int r = 0; r < count; ++r) {
        // The skip counts from the end of the previous run, because offset is also moved past each
        // run's pixels below.
        offset += static_cast<std::int16_t>(word(at));
        const int length = data::spriteImage[at + 2];
        // Adding half a line before the floor keeps columns within -160..159. The first skip,
        // -1923, gives floor(-1763 / 320) = -6 and column -1923 + 1920 = -3. Integer division
        // would truncate towards zero and give row -5.
        const int row = static_cast<int>(std::floor((offset + 160.0) / 320.0));
        runs.push_back({row, offset - 320 * row, length});
        at += 3 + std::size_t(length);
        offset += length;
    }
    EXPECT_EQ(at, data::spriteImage.size()) << "runs must fill the image exactly";
    return runs;
}

TEST(LogoTest, PixelsAreEmptyOrLogoColoursAndLeaveTheTextCellsOpen) {
    for (int y = 0; y < data::logoRows; ++y) {
        for (int x = 0; x < 320; ++x) {
            const int v = logoPixel(x, y);
            // An assertion that ends the test, so one misplaced block of pixels reports its first
            // pixel and not thousands.
            ASSERT_TRUE(v == 0 || (v >= 80 && v <= 111)) << "value " << v << " at " << x << "," << y;
            for (const Box& open : {artc::titleCells, artc::firstMenuCells, artc::emptyMiddle}) {
                ASSERT_FALSE(open.contains(x, y) && v != 0) << "pixel in an open region at " << x << "," << y;
            }
        }
    }
}

TEST(LogoTest, PictureSpansTheTopAndItsFrameReachesDownBesideTheTitle) {
    const auto rowHasPicture = [](int y) {
        for (int x = 0; x < 320; ++x) {
            if (logoPixel(x, y) != 0) return true;
        }
        return false;
    };
    EXPECT_TRUE(rowHasPicture(2));
    EXPECT_TRUE(rowHasPicture(65)) << "the frame beside the title";
    for (int y = 72; y < data::logoRows; ++y) EXPECT_FALSE(rowHasPicture(y)) << "row " << y;
}

TEST(LogoTest, UsesMostOfItsColoursAndEveryColourItUsesIsSet) {
    std::set<int> used;
    for (const std::uint8_t v : data::logoImage) {
        if (v != 0) used.insert(v);
    }
    // The range 80..111 allowed above has 32 values, so at most four may go unused.
    EXPECT_GE(used.size(), 28u);
    for (const int v : used) {
        // The palette starts at the logo's first DAC entry, so a pixel value must be rebased
        // before it can index the table.
        const auto c = data::logoPalette[std::size_t(v - artc::logoPaletteFirstDac)];
        EXPECT_FALSE(c.red == 0 && c.green == 0 && c.blue == 0) << "pixel value " << v << " is black";
    }
}

TEST(PaletteTest, ComponentsAreSixBit) {
    for (const auto& c : data::logoPalette) EXPECT_TRUE(c.red < 64 && c.green < 64 && c.blue < 64);
    for (const auto& c : data::spritePalette) EXPECT_TRUE(c.red < 64 && c.green < 64 && c.blue < 64);
}

TEST(SpriteTest, RunsHaveTheDiscShapeOfTheSaveRecord) {
    struct Shape {
        int firstColumn;
        int length;
    };
    // First column and length of each run, top to bottom. Entry r belongs to row r - 6, which puts
    // the sprite's position in the middle row.
    constexpr Shape shape[13] = {{-3, 6},  {-4, 8},  {-5, 10}, {-6, 12}, {-6, 12}, {-7, 14}, {-7, 14},
                                 {-7, 14}, {-7, 14}, {-6, 12}, {-6, 12}, {-5, 10}, {-4, 8}};
    const auto runs = spriteRuns();
    // Must stop the test on a mismatch, since the loop uses the run index to read the 13-entry
    // shape table.
    ASSERT_EQ(runs.size(), 13u);
    int pixels = 0;
    // Counts a 4-byte header, then 3 bytes and the pixels for each run: 4 + 13 * 3 + 146 = 189.
    int recordBytes = 4;
    for (std::size_t r = 0; r < runs.size(); ++r) {
        EXPECT_EQ(runs[r].row, int(r) - 6);
        EXPECT_EQ(runs[r].firstColumn, shape[r].firstColumn) << "row " << r;
        EXPECT_EQ(runs[r].length, shape[r].length) << "row " << r;
        pixels += runs[r].length;
        recordBytes += 3 + runs[r].length;
    }
    EXPECT_EQ(pixels, 146);
    EXPECT_EQ(recordBytes, 189);
    // As a signed word this is -1923: six lines of 320 up and three pixels left of the sprite's
    // position.
    EXPECT_EQ(word(2), 0xF87D);
}

TEST(SpriteTest, PixelsUseManyColoursOfTheSpritePalette) {
    std::set<int> used;
    std::size_t at = 2;
    for (int r = 0; r < word(0); ++r) {
        const int length = data::spriteImage[at + 2];
        for (int k = 0; k < length; ++k) {
            const int v = data::spriteImage[at + 3 + std::size_t(k)];
            // The range holds 58 values, of which the check after the loop wants at least 40 in
            // use.
            EXPECT_TRUE(v >= 139 && v <= 196) << "value " << v;
            used.insert(v);
        }
        at += 3 + std::size_t(length);
    }
    EXPECT_GE(used.size(), 40u);
}

struct Waypoint {
    int x;
    int y;
    int steps;
};

// Each waypoint is three consecutive words: x, y and steps. The coordinates are read as signed,
// the step count as stored.
Waypoint waypoint(std::size_t i) {
    return {static_cast<std::int16_t>(data::waypointList[3 * i]),
            static_cast<std::int16_t>(data::waypointList[3 * i + 1]), data::waypointList[3 * i + 2]};
}

TEST(FlightPathTest, ClosedLoopInsideTheFlightZoneWithTheFixedStartAndEnd) {
    // A single zero word follows the last triple and ends the list.
    EXPECT_EQ(data::waypointList.back(), 0) << "end word";
    for (std::size_t i = 0; i < data::waypointCount; ++i) {
        const Waypoint w = waypoint(i);
        EXPECT_TRUE(artc::waypointArea.contains(w.x, w.y)) << "waypoint " << i << " at " << w.x << "," << w.y;
        EXPECT_EQ(w.steps, 2) << "waypoint " << i;
    }
    // Only x and y are compared with these; the loop above has already checked every step count.
    const Waypoint fixed[] = {{266, 98, 2}, {268, 101, 2}, {268, 104, 2}, {268, 107, 2}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(waypoint(i).x, fixed[i].x) << i;
        EXPECT_EQ(waypoint(i).y, fixed[i].y) << i;
    }
    // The last waypoint leads back to the first: from (261, 94) to (266, 98) is about 6.4 pixels,
    // just inside the 6.5 limit of the smoothness test.
    EXPECT_EQ(waypoint(511).x, 261);
    EXPECT_EQ(waypoint(511).y, 94);
    EXPECT_EQ(waypoint(0).x, data::spawnPoint.x);
    EXPECT_EQ(waypoint(0).y, data::spawnPoint.y);
}

TEST(FlightPathTest, FliesSmoothlyAllTheWayRound) {
    // Two frames a waypoint: a step of more than about 6 pixels, or a sudden change of step,
    // shows as a jerk in the chain.
    for (std::size_t i = 0; i < data::waypointCount; ++i) {
        // Adding the count before subtracting keeps the unsigned index from wrapping below zero;
        // at i = 0, a and b are the last two waypoints, so the closing joint is tested too.
        const Waypoint a = waypoint((i + data::waypointCount - 2) % data::waypointCount);
        const Waypoint b = waypoint((i + data::waypointCount - 1) % data::waypointCount);
        const Waypoint c = waypoint(i);
        EXPECT_LE(std::hypot(c.x - b.x, c.y - b.y), 6.5) << "step into waypoint " << i;
        // Measures how much the step itself changes. At waypoint 2 the step goes from (2, 3) to
        // (0, 3), a change of 2, which passes.
        EXPECT_LE(std::hypot((c.x - b.x) - (b.x - a.x), (c.y - b.y) - (b.y - a.y)), 3.5) << "turn at waypoint " << i;
    }
}

TEST(FlightPathTest, PassesBehindTheLogoAndTheMenu) {
    bool behindLogo = false;
    bool behindMenu = false;
    for (std::size_t i = 0; i < data::waypointCount; ++i) {
        const Waypoint w = waypoint(i);
        // The box around the disc: rows -6..6 and columns -7..6, as its widest runs start at -7
        // and are 14 long. The box's corners count as well.
        for (int y = w.y - 6; y <= w.y + 6; ++y) {
            for (int x = w.x - 7; x <= w.x + 6; ++x) {
                // The row test comes first so that logoPixel is not asked for rows below the logo.
                if (y < data::logoRows && logoPixel(x, y) != 0) behindLogo = true;
                if (x >= 110 && x <= 221 && y >= 70 && y <= 140) behindMenu = true;
            }
        }
    }
    EXPECT_TRUE(behindLogo);
    EXPECT_TRUE(behindMenu);
}

TEST(ScrollTextTest, VisibleStartCharacterSetAndTheClosingPause) {
    const auto& text = data::scrollText;
    // Ends the test if the 0xFF end marker is missing, before the checks on the characters
    // themselves.
    ASSERT_EQ(text.back(), 0xFF);
    const std::string_view allowed = " ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789!'(),-./?";
    for (std::size_t i = 0; i < data::scrollTextLength; ++i) {
        EXPECT_NE(allowed.find(char(text[i])), std::string_view::npos) << "character " << i << " is " << int(text[i]);
    }
    EXPECT_NE(text[0], ' ');
    constexpr std::size_t pause = 63;
    // The subtraction is unsigned, so this relies on a text longer than the pause.
    for (std::size_t i = data::scrollTextLength - pause; i < data::scrollTextLength; ++i) EXPECT_EQ(text[i], ' ') << i;
    EXPECT_NE(text[data::scrollTextLength - pause - 1], ' ') << "the pause is exactly 63 blanks";
}

}   // namespace

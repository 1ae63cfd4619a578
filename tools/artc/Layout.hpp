// The places and value ranges that the show's screen layout fixes for the artwork; the compilers
// refuse artwork that breaks them, and the catalogue tests check the built data against them.
#pragma once

#include "data/BuiltInData.hpp"
#include "display/Effects.hpp"
#include "display/ScreenLayout.hpp"

namespace artc {

struct Box {   // rows and columns, inclusive
    int top;
    int bottom;
    int left;
    int right;
    constexpr bool contains(int x, int y) const { return y >= top && y <= bottom && x >= left && x <= right; }
};

// Text is drawn over the logo; its character cells must find background there: a glyph high, and
// as wide as the title and as the longest menu line.
constexpr Box titleCells{display::titleFirstRow, display::titleFirstRow + data::glyphRows - 1,
                         display::titleFirstColumn,
                         display::titleFirstColumn + data::titleLength* data::glyphColumns - 1};
constexpr Box firstMenuCells{display::menuFirstRow, display::menuFirstRow + data::glyphRows - 1,
                             display::menuFirstColumn,
                             display::menuFirstColumn + data::longestMenuLine* data::glyphColumns - 1};
// The frame of the logo leaves this middle open for the title.
constexpr Box emptyMiddle{51, 71, 31, 292};
constexpr int logoValueFirst = display::logoPixelFirst;
constexpr int logoValueLast = display::logoPixelLast;
constexpr int logoPaletteFirstDac = display::logoPaletteFirstEntry;

constexpr int spriteValueFirst = display::spritePixelFirst;
constexpr int spriteValueLast = display::spritePixelLast;
constexpr int spritePaletteFirstDac = display::spritePaletteFirstEntry;
// The sprite's position is this pixel of its 14 x 13 box.
constexpr int spriteAnchorColumn = 7;
constexpr int spriteAnchorRow = 6;
constexpr int saveRecordBytes = display::saveRecordBytes;

// Waypoints that keep every sprite pixel inside the flight zone.
constexpr Box waypointArea{52, 143, 8, 311};

}   // namespace artc

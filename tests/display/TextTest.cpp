// Glyph lookup and text drawing: clipping, colour masks, cells and the stream commands.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "data/BuiltInData.hpp"
#include "display/Text.hpp"

namespace {

constexpr int width = 320;
constexpr std::uint8_t untouched = 0x55;   // what a target holds where nothing was drawn
constexpr int guardRows = 8;               // rows after the target that drawing must never reach

// A target of `rows` rows, pre-filled, followed by guard rows that are not part of it.
struct Canvas {
    int rows;
    std::vector<std::uint8_t> bytes;
    explicit Canvas(int rowCount) : rows(rowCount), bytes(std::size_t(rowCount + guardRows) * width, untouched) {}
    display::TextTarget target() { return {bytes.data(), rows}; }
    std::uint8_t at(int row, int column) const { return bytes[std::size_t(row) * width + column]; }
    bool guardIntact() const {
        for (std::size_t i = std::size_t(rows) * width; i < bytes.size(); ++i)
            if (bytes[i] != untouched) return false;
        return true;
    }
    int countNot(std::uint8_t value) const {
        int n = 0;
        for (int i = 0; i < rows * width; ++i) n += bytes[i] != value;
        return n;
    }
};

std::vector<std::uint8_t> stream(int row, int column, std::initializer_list<std::uint8_t> commands) {
    const int destination = row * width + column;
    std::vector<std::uint8_t> s;
    s.reserve(2 + commands.size());
    s.push_back(static_cast<std::uint8_t>(destination & 0xFF));
    s.push_back(static_cast<std::uint8_t>(destination >> 8));
    for (std::uint8_t command : commands) s.push_back(command);
    return s;
}

std::uint8_t glyphPixel(std::uint8_t code, int row, int column) {
    return data::textGlyphs[std::size_t{display::lookupGlyph(code)} * data::glyphBytes + row * 8 + column];
}

// True when the cell at (row, column) of the canvas shows the glyph of `code` in `mask`, with
// untouched pixels where the glyph has no ink, for glyph rows first..last only.
bool showsGlyph(const Canvas& canvas, int row, int column, std::uint8_t code, std::uint8_t mask, int first = 0,
                int last = 6) {
    for (int r = first; r <= last; ++r) {
        for (int c = 0; c < 8; ++c) {
            const std::uint8_t ink = glyphPixel(code, r, c);
            const std::uint8_t expected = ink == 0 ? untouched : static_cast<std::uint8_t>(ink & mask);
            if (canvas.at(row + r, column + c) != expected) return false;
        }
    }
    return true;
}

bool cellUntouched(const Canvas& canvas, int row, int column) {
    for (int r = 0; r < 8 && row + r < canvas.rows; ++r)
        for (int c = 0; c < 8; ++c)
            if (canvas.at(row + r, column + c) != untouched) return false;
    return true;
}

TEST(LookupGlyph, MapsTheCoveredCodesAndSendsEverythingElseToTheBlankGlyph) {
    struct Case {
        int code;
        int glyph;
    };
    for (const Case c : {Case{'A', 0}, Case{'Z', 25}, Case{'1', 26}, Case{'9', 34}, Case{'0', 35}, Case{'.', 36},
                         Case{'/', 48}, Case{' ', 49}, Case{'#', 49}, Case{0x00, 49}, Case{0x1F, 49}, Case{0x5B, 49},
                         Case{'a', 49}, Case{0x7F, 49}, Case{0xFF, 49}}) {
        EXPECT_EQ(display::lookupGlyph(static_cast<std::uint8_t>(c.code)), c.glyph) << "code " << c.code;
    }
}

TEST(DrawText, AStreamOfOnlyItsDestinationDrawsNothing) {
    Canvas canvas(32);
    display::drawText(stream(3, 16, {0x00, 0x89, 'A'}), canvas.target());
    EXPECT_EQ(canvas.countNot(untouched), 0);
}

TEST(DrawText, DrawsEachCharacterInTheCurrentColourMaskAndAdvancesOneCell) {
    Canvas canvas(32);
    display::drawText(stream(1, 16, {0x83, 'A', 'B', 0x89, 'C', 0x00}), canvas.target());
    EXPECT_TRUE(showsGlyph(canvas, 1, 16, 'A', 0x83));
    EXPECT_TRUE(showsGlyph(canvas, 1, 24, 'B', 0x83));
    EXPECT_TRUE(showsGlyph(canvas, 1, 32, 'C', 0x89));   // a colour byte takes no cell
    EXPECT_TRUE(cellUntouched(canvas, 1, 40));
}

TEST(DrawText, SpacesAndCodesWithoutAGlyphTakeACellAndDrawNothing) {
    for (const int code : std::initializer_list<int>{' ', '#', '$', '%', '&', '+', ':', ';', '<', '>', 'a', 0x7F}) {
        Canvas canvas(32);
        display::drawText(stream(0, 0, {0x89, 'A', static_cast<std::uint8_t>(code), 'B', 0x00}), canvas.target());
        EXPECT_TRUE(cellUntouched(canvas, 0, 8)) << "code " << code;
        EXPECT_TRUE(showsGlyph(canvas, 0, 16, 'B', 0x89)) << "code " << code;
    }
}

TEST(DrawText, NewLinesMoveEightRowsDownAndBackToTheStartColumn) {
    Canvas canvas(32);
    display::drawText(stream(0, 40, {0xFF, 0x89, 'A', 'B', 0xFF, 0xFF, 'C', 0x00}), canvas.target());
    EXPECT_TRUE(cellUntouched(canvas, 0, 40));   // FFh first: nothing on the first line
    EXPECT_TRUE(showsGlyph(canvas, 8, 40, 'A', 0x89));
    EXPECT_TRUE(showsGlyph(canvas, 8, 48, 'B', 0x89));
    EXPECT_TRUE(cellUntouched(canvas, 16, 40));           // two FFh leave one line empty
    EXPECT_TRUE(showsGlyph(canvas, 24, 40, 'C', 0x89));   // the mask holds across lines
}

TEST(DrawText, ClipsAtTheRightEdgeWithoutWrapping) {
    Canvas canvas(32);
    std::vector<std::uint8_t> line = stream(0, 0, {0x89});
    for (int i = 0; i < 41; ++i) line.push_back('W');
    line.push_back(0x00);
    display::drawText(line, canvas.target());
    EXPECT_TRUE(showsGlyph(canvas, 0, 312, 'W', 0x89));   // the 40th cell ends at column 319
    // A 41st character would spill into row 1 from column 0 if the cursor were a flat offset.
    EXPECT_TRUE(showsGlyph(canvas, 0, 0, 'W', 0x89));
    EXPECT_TRUE(cellUntouched(canvas, 8, 0));
    EXPECT_TRUE(canvas.guardIntact());

    Canvas partial(32);
    display::drawText(stream(0, 316, {0x89, 'M', 0x00}), partial.target());
    for (int r = 0; r < 7; ++r) {
        for (int c = 0; c < 4; ++c) {
            const std::uint8_t ink = glyphPixel('M', r, c);
            EXPECT_EQ(partial.at(r, 316 + c), ink ? ink & 0x89 : untouched);
        }
        EXPECT_EQ(partial.at(r + 1, 0), untouched);   // nothing wrapped onto the next pixel row
    }
}

TEST(DrawText, ClipsAtTheBottomOfTheTarget) {
    Canvas canvas(32);
    // Five lines: the fifth (rows 32..38) lies wholly below a description buffer.
    display::drawText(stream(0, 0, {0x89, 'A', 0xFF, 'B', 0xFF, 'C', 0xFF, 'D', 0xFF, 'E', 0x00}), canvas.target());
    EXPECT_TRUE(showsGlyph(canvas, 24, 0, 'D', 0x89));
    EXPECT_TRUE(canvas.guardIntact());

    Canvas low(32);
    display::drawText(stream(29, 8, {0x89, 'H', 0x00}), low.target());
    EXPECT_TRUE(showsGlyph(low, 29, 8, 'H', 0x89, 0, 2));   // only the top three glyph rows fit
    EXPECT_TRUE(low.guardIntact());
}

TEST(DrawGlyph, ClipsCellsThatLieOutsideTheTarget) {
    Canvas canvas(16);
    display::drawGlyph(canvas.target(), -3, -4, 'H', 0xFF);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            const std::uint8_t ink = glyphPixel('H', r + 3, c + 4);
            EXPECT_EQ(canvas.at(r, c), ink ? ink : untouched) << r << "," << c;
        }
    int visibleInk = 0;
    for (int r = 3; r < 7; ++r)
        for (int c = 4; c < 8; ++c) visibleInk += glyphPixel('H', r, c) != 0;
    display::drawGlyph(canvas.target(), 16, 0, 'H', 0xFF);    // starts on the first row below the target
    display::drawGlyph(canvas.target(), 0, 320, 'H', 0xFF);   // starts right of the last column
    EXPECT_EQ(canvas.countNot(untouched), visibleInk);
    EXPECT_TRUE(canvas.guardIntact());
}

TEST(DrawGlyph, WritesInkAndedWithTheMaskEvenWhenThatIsZeroAndLeavesBlankPixelsAlone) {
    // Find a glyph with faint ink (10h), which every text colour masks to 0.
    int faintCode = -1, faintRow = 0, faintColumn = 0;
    for (int code = 0x20; code <= 0x5A && faintCode < 0; ++code)
        for (int p = 0; p < data::glyphBytes && faintCode < 0; ++p)
            if (glyphPixel(static_cast<std::uint8_t>(code), p / 8, p % 8) == 0x10) {
                faintCode = code;
                faintRow = p / 8;
                faintColumn = p % 8;
            }
    if (faintCode < 0) GTEST_SKIP() << "the font has no faint ink";

    for (std::uint8_t mask : {0x80, 0x85, 0x89}) {
        Canvas canvas(8);
        display::drawGlyph(canvas.target(), 0, 0, static_cast<std::uint8_t>(faintCode), mask);
        EXPECT_EQ(canvas.at(faintRow, faintColumn), 0) << "mask " << int(mask);
        EXPECT_TRUE(showsGlyph(canvas, 0, 0, static_cast<std::uint8_t>(faintCode), mask));
    }
}

TEST(DrawText, TheBuiltInStreamsDrawEveryPixelInTheirLinesColour) {
    Canvas screen(200);
    display::drawText(data::menuText, screen.target());
    for (int line = 0; line < data::menuEntryCount; ++line) {
        int ink = 0;
        for (int r = 70 + 8 * line; r < 77 + 8 * line; ++r)
            for (int c = 0; c < width; ++c) {
                const std::uint8_t p = screen.at(r, c);
                if (p == untouched || p == 0) continue;
                EXPECT_EQ(p, 0x80 + line) << "row " << r << " column " << c;
                ++ink;
            }
        EXPECT_GT(ink, 0) << "menu line " << line;
    }

    for (int k = 0; k < data::menuEntryCount; ++k) {
        Canvas buffer(32);
        display::drawText(data::descriptionTexts[k], buffer.target());
        for (int i = 0; i < 32 * width; ++i) {
            const std::uint8_t p = buffer.bytes[i];
            if (p != untouched && p != 0) {
                ASSERT_EQ(p, 0x89) << "description " << k << " pixel " << i;
            }
        }
        EXPECT_TRUE(buffer.guardIntact());
    }
}

TEST(DrawText, AStreamWithoutItsEndStopsAtItsLastByte) {
    Canvas canvas(8);
    const std::vector<std::uint8_t> bytes = stream(0, 0, {0x89, 'A', 'B'});
    display::drawText(std::span<const std::uint8_t>(bytes).first(bytes.size() - 1), canvas.target());
    EXPECT_TRUE(showsGlyph(canvas, 0, 0, 'A', 0x89));
    EXPECT_TRUE(cellUntouched(canvas, 0, 8));
}

}   // namespace

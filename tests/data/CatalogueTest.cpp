// The built-in lettering and menu data against the sizes, codes and forms the show's layout relies on.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <vector>

#include "data/BuiltInData.hpp"
#include "show/MenuEntryTable.hpp"

namespace {

constexpr int glyphRows = 7, glyphColumns = 8;
constexpr int screenWidth = 320;

// The stream split into its parts: destination, colour bytes and characters per line, end marker.
struct ParsedStream {
    // Row times 320 plus column, when the text goes straight to the screen.
    int destination = 0;
    // Grows in step with lines, so one index gives a line's colours and its characters.
    std::vector<std::vector<std::uint8_t>> colours;   // per line
    std::vector<std::string> lines;
    // Stays false when the stream runs out before a 0x00 byte; bytesUsed is then 0.
    bool ended = false;
    std::size_t bytesUsed = 0;
};

// Needs at least the two destination bytes, low byte first: 6E 42 gives 0x426E = 17006, which is
// row 53, column 46. The first line is opened before the loop because only the breaks between
// lines are coded, so n breaks give n + 1 lines.
ParsedStream parse(std::span<const std::uint8_t> stream) {
    ParsedStream p;
    p.destination = stream[0] | (stream[1] << 8);
    p.colours.emplace_back();
    p.lines.emplace_back();
    for (std::size_t i = 2; i < stream.size(); ++i) {
        const std::uint8_t b = stream[i];
        if (b == 0x00) {
            p.ended = true;
            p.bytesUsed = i + 1;
            break;
        }
        // Must be tested before the colour range, since 0xFF is also at least 0x80 and would be
        // stored as a colour.
        if (b == 0xFF) {
            p.colours.emplace_back();
            p.lines.emplace_back();
        } else if (b >= 0x80) {
            p.colours.back().push_back(b);
        } else {
            p.lines.back() += static_cast<char>(b);
        }
    }
    return p;
}

// The map starts at the space, so 'A' (0x41) reads index 33. There is no range check here: the
// caller must keep to codes 0x20 to 0x5A.
int glyphOf(char c) { return data::glyphMap[static_cast<std::uint8_t>(c) - 0x20]; }

// Only the space and characters with a glyph of their own may appear in drawn text.
void expectDrawable(const std::string& text, const std::string& where) {
    for (char c : text) {
        // The range is tested first so that glyphOf is not called with a code outside the map,
        // such as a lower-case letter.
        const bool mapped = c >= 0x20 && c <= 0x5A;
        EXPECT_TRUE(c == ' ' || (mapped && glyphOf(c) != data::blankGlyph)) << where << ": '" << c << "'";
    }
}

TEST(Glyphs, BothSetsHoldTheSameShapesAndTheLastIsBlank) {
    for (int g = 0; g < data::glyphCount; ++g) {
        bool ink = false;
        for (int row = 0; row < glyphRows; ++row)
            for (int column = 0; column < glyphColumns; ++column) {
                // The text set is stored row by row and the scroller set column by column. Row 2,
                // column 3 of a glyph is byte 8 * 2 + 3 = 19 in the first and 7 * 3 + 2 = 23 in
                // the second.
                const std::size_t base = std::size_t(g) * data::glyphBytes;
                const std::uint8_t p = data::textGlyphs[base + glyphColumns * row + column];
                EXPECT_EQ(data::scrollerGlyphs[base + glyphRows * column + row], p) << "glyph " << g;
                EXPECT_TRUE(p == 0 || p == 0xFF || p == 0x10) << "glyph " << g << " value " << int(p);
                ink = ink || p != 0;
            }
        // Checks both directions: the blank glyph has no ink, and every other glyph has some.
        EXPECT_EQ(ink, g != data::blankGlyph) << "glyph " << g;
    }
}

TEST(Glyphs, NearlyAllInkIsFull) {
    int full = 0, faint = 0;
    for (std::uint8_t p : data::textGlyphs) {
        full += p == 0xFF;
        faint += p == 0x10;
    }
    // Faint pixels must be under a twentieth of the full ones: with 2000 full pixels, 99 faint
    // ones pass and 100 fail.
    EXPECT_LT(faint * 20, full) << "faint ink pixels must stay rare";
}

TEST(GlyphMap, SendsEachCodeToItsGlyph) {
    // A character's position is its glyph number: 'A' is 0, '1' is 26, '0' is 35 and '/' is 48.
    const std::string order = "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890.,!?()=-*@\"'/";
    for (std::size_t g = 0; g < order.size(); ++g) EXPECT_EQ(glyphOf(order[g]), int(g)) << "'" << order[g] << "'";
    int blanks = 0;
    std::set<int> used;
    // The set refuses a glyph it already holds, so two codes sharing a shape fail here; only the
    // blank may be shared.
    for (std::uint8_t glyph : data::glyphMap) {
        EXPECT_LT(glyph, data::glyphCount);
        if (glyph == data::blankGlyph)
            ++blanks;
        else
            EXPECT_TRUE(used.insert(glyph).second) << "glyph " << int(glyph) << " has two codes";
    }
    EXPECT_EQ(blanks, 10);   // the space and nine codes without a glyph
    for (char c : std::string(" #$%&+:;<>")) EXPECT_EQ(glyphOf(c), data::blankGlyph) << "'" << c << "'";
}

TEST(TitleText, IsOneSpacedOutLineOfThirtyCharactersBelowTheLogo) {
    const ParsedStream title = parse(data::titleText);
    EXPECT_EQ(title.destination, 53 * screenWidth + 46);
    ASSERT_TRUE(title.ended);
    // Nothing may follow the end marker.
    EXPECT_EQ(title.bytesUsed, data::titleText.size());
    ASSERT_EQ(title.lines.size(), 1u);
    EXPECT_EQ(title.colours[0], std::vector<std::uint8_t>{0x89});
    EXPECT_EQ(data::titleText[2], 0x89);   // the colour comes before the first character
    const std::string& text = title.lines[0];
    EXPECT_EQ(text.size(), 30u);
    EXPECT_NE(text[0], ' ');
    // Every odd position is a space, which leaves 15 places for the letters. The 30 cells of 8
    // pixels run from column 46 to 286, inside the screen.
    for (std::size_t i = 1; i < text.size(); i += 2) EXPECT_EQ(text[i], ' ') << "position " << i;
    expectDrawable(text, "title");
}

TEST(MenuText, HoldsNineLinesInTheirOwnColours) {
    const std::array<std::size_t, 9> lengths{12, 8, 13, 6, 13, 4, 8, 11, 14};
    const ParsedStream menu = parse(data::menuText);
    EXPECT_EQ(menu.destination, 70 * screenWidth + 110);
    ASSERT_TRUE(menu.ended);
    EXPECT_EQ(menu.bytesUsed, data::menuText.size());
    ASSERT_EQ(menu.lines.size(), 9u);
    std::size_t at = 2;
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(data::menuText[at], 0x80 + i) << "line " << i << " must open with its colour";
        EXPECT_EQ(menu.colours[i], std::vector<std::uint8_t>{static_cast<std::uint8_t>(0x80 + i)});
        EXPECT_EQ(menu.lines[i].size(), lengths[i]) << "line " << i;
        // The longest line, 14 characters, ends exactly at the limit: 110 + 8 * 14 = 222.
        EXPECT_LE(110 + 8 * menu.lines[i].size(), 222u);
        expectDrawable(menu.lines[i], "menu line " + std::to_string(i));
        at += 1 + menu.lines[i].size() + 1;
    }
}

TEST(DescriptionTexts, AreFourFullLinesEachInTheTextColour) {
    for (int k = 0; k < data::menuEntryCount; ++k) {
        const auto stream = data::descriptionTexts[k];
        const bool last = k == data::menuEntryCount - 1;
        // Two destination bytes, one colour, 4 * 40 characters, three breaks and the end marker
        // make 167; the last stream has one character more.
        EXPECT_EQ(stream.size(), last ? 168u : 167u) << "stream " << k;
        const ParsedStream d = parse(stream);
        EXPECT_EQ(d.destination, 0);
        ASSERT_TRUE(d.ended);
        EXPECT_EQ(d.bytesUsed, stream.size());
        EXPECT_EQ(stream[2], 0x89);
        ASSERT_EQ(d.lines.size(), 4u) << "stream " << k;
        for (int line = 0; line < 4; ++line) {
            const bool extra = last && line == 2;
            EXPECT_EQ(d.lines[line].size(), extra ? 41u : 40u) << "stream " << k << " line " << line;
            if (extra) {
                EXPECT_EQ(d.lines[line].back(), ' ');
            }
            // Later lines carry no colour byte of their own, so a second one anywhere in the
            // stream fails.
            EXPECT_EQ(d.colours[line].size(), line == 0 ? 1u : 0u) << "one colour byte, at the start";
            expectDrawable(d.lines[line], "description " + std::to_string(k));
        }
    }
}

TEST(ExitMessage, IsSixteenPrintableCharactersThreeLineBreaksAndTheTerminator) {
    const auto& m = data::exitMessage;
    for (std::size_t i = 0; i < 16; ++i) {
        EXPECT_GE(m[i], 0x20);
        EXPECT_LE(m[i], 0x7E);
        // The terminator may not occur inside the text, where it would end the message early.
        EXPECT_NE(m[i], '$');
    }
    // Each break is a line feed followed by a carriage return, in that order, and takes two bytes;
    // three of them fill 16 to 21.
    for (std::size_t i = 16; i < 22; i += 2) {
        EXPECT_EQ(m[i], 0x0A);
        EXPECT_EQ(m[i + 1], 0x0D);
    }
    EXPECT_EQ(m[22], '$');
}

TEST(MenuEntryTable, GivesEntryKTheStreamBufferAndModuleOfIndexK) {
    // Entry k also owns menu line k and DAC entry 128 + k, so every item keeps menu order.
    for (int k = 0; k < data::menuEntryCount; ++k) {
        const show::MenuEntryRow& row = show::menuEntryTable[k];
        EXPECT_EQ(row.descriptionStream, k);
        EXPECT_EQ(row.descriptionBuffer, k);
        EXPECT_EQ(row.module, k);
    }
}

}   // namespace

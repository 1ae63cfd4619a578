/*
 * Drives scrollerStep and rotationStep call by call and compares the results with the built-in
 * glyphs, text and palette. A scroller step moves pixels of value 70h to 7Fh one column left in
 * rows 191 to 197 and feeds the next glyph column at column 319, masked with the current
 * character's colour. Once a character's eight columns are used up, the same step reads the next
 * character and advances the mask. The rotation rewrites DAC entries 112 to 127, the same numbers
 * as those pixel values, so it recolours the text without drawing.
 */
#include <gtest/gtest.h>

#include <memory>

#include "display/Scroller.hpp"
#include "display/Text.hpp"
#include "fake/FakePlatform.hpp"

namespace {

constexpr int width = platform::screenWidth;
constexpr int firstRow = 191;
constexpr int rows = 7;

// The glyph column the scroller feeds for a character: seven bytes, top to bottom.
std::array<std::uint8_t, rows> glyphColumn(std::uint8_t code, int column) {
    const int glyph = display::lookupGlyph(code);
    std::array<std::uint8_t, rows> bytes{};
    // Glyphs are stored column by column, seven bytes to a column: row 3 of column 2 is byte 17 of
    // its glyph.
    for (int r = 0; r < rows; ++r) bytes[r] = data::scrollerGlyphs[glyph * data::glyphBytes + 7 * column + r];
    return bytes;
}

std::array<std::uint8_t, rows> fedColumn(const platform::FrameBuffer& screen) {
    std::array<std::uint8_t, rows> bytes{};
    for (int r = 0; r < rows; ++r) bytes[r] = screen.pixels[(firstRow + r) * width + 319];
    return bytes;
}

std::array<std::uint8_t, rows> masked(std::array<std::uint8_t, rows> bytes, std::uint8_t mask) {
    // The mask limits the low four bits: a glyph byte 7Fh with mask 73h gives 73h.
    for (auto& b : bytes) b &= mask;
    return bytes;
}

TEST(Scroller, ShiftMovesOnlyScrollerPixels) {
    const struct {
        std::uint8_t right;   // old value at column x + 1
        std::uint8_t here;    // old value at column x
        std::uint8_t after;   // new value at column x
    } cases[] = {
        {0x70, 0x00, 0x70}, {0x7F, 0x05, 0x7F}, {0x75, 0x71, 0x75},   // a scroller pixel moves in
        {0x6F, 0x70, 0x00}, {0x00, 0x7A, 0x00},                       // nothing follows: background
        {0x10, 0x05, 0x05}, {0x00, 0x37, 0x37}, {0x6F, 0x00, 0x00},   // everything else stays
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << int{c.right} << " " << int{c.here});
        auto screen = std::make_unique<platform::FrameBuffer>();
        display::ScrollerState scroller;
        scroller.columnsLeft = 8;   // no character read in this step
        for (int r = firstRow; r < firstRow + rows; ++r) {
            screen->pixels[r * width + 100] = c.here;
            screen->pixels[r * width + 101] = c.right;
        }
        display::scrollerStep(scroller, *screen);
        for (int r = firstRow; r < firstRow + rows; ++r) EXPECT_EQ(screen->pixels[r * width + 100], c.after) << r;
    }
}

TEST(Scroller, NeverTouchesRowsOutsideItsBand) {
    auto screen = std::make_unique<platform::FrameBuffer>();
    for (int x = 0; x < width; ++x) {
        // Both rows hold values that the step would move, so a band one row too tall would disturb
        // them. The 400 calls exceed the 320 columns, which lets fed pixels cross the whole width.
        screen->pixels[190 * width + x] = 0x75;
        screen->pixels[198 * width + x] = 0x7C;
    }
    display::ScrollerState scroller;
    for (int call = 0; call < 400; ++call) display::scrollerStep(scroller, *screen);
    for (int x = 0; x < width; ++x) {
        ASSERT_EQ(screen->pixels[190 * width + x], 0x75);
        ASSERT_EQ(screen->pixels[198 * width + x], 0x7C);
    }
}

TEST(Scroller, CharactersEnterColumnByColumnWithTheNextMask) {
    auto screen = std::make_unique<platform::FrameBuffer>();
    display::ScrollerState scroller;
    display::scrollerStep(scroller, *screen);   // the blank column of the initial state
    EXPECT_EQ(fedColumn(*screen), (std::array<std::uint8_t, rows>{}));
    EXPECT_EQ(scroller.colourMask, 0x71);
    for (int character = 0; character < 40; ++character) {
        // Character 0 was read by the blank step and takes mask 71h; character 14 takes 7Fh and
        // character 15 wraps to 70h.
        const std::uint8_t mask = static_cast<std::uint8_t>(0x70 + (character + 1) % 16);
        for (int column = 0; column < 8; ++column) {
            display::scrollerStep(scroller, *screen);
            ASSERT_EQ(fedColumn(*screen), masked(glyphColumn(data::scrollText[character], column), mask))
                << "character " << character << " column " << column;
        }
    }
    // What was fed has moved one pixel left per call, with the glyph bytes below 70h left behind.
    const auto first = masked(glyphColumn(data::scrollText[39], 0), 0x70 + 40 % 16);
    // Seven more steps followed column 0 of character 39, so it now stands at column 312.
    for (int r = 0; r < rows; ++r) {
        if (first[r] >= 0x70) {
            EXPECT_EQ(screen->pixels[(firstRow + r) * width + 319 - 7], first[r]);
        }
    }
}

TEST(Scroller, MaskWrapsFrom7FTo70) {
    display::ScrollerState scroller;
    auto screen = std::make_unique<platform::FrameBuffer>();
    scroller.colourMask = 0x7F;
    // With one column left, this step finishes the character and reads the next, which is when the
    // mask advances. 7Fh + 1 would leave the scroller's range of pixel values.
    scroller.columnsLeft = 1;
    display::scrollerStep(scroller, *screen);
    EXPECT_EQ(scroller.colourMask, 0x70);
}

TEST(Scroller, EndMarkerUsesUpOneMaskAndTheTextStartsAgainAtOnce) {
    auto screen = std::make_unique<platform::FrameBuffer>();
    display::ScrollerState scroller;
    // Call 1 reads character 0; character k is read in call 1 + 8k and the last one's eighth
    // column is fed in call 8 x length + 1, which also reads the marker and character 0 again.
    const int lastColumnCall = 8 * static_cast<int>(data::scrollTextLength) + 1;
    for (int call = 1; call < lastColumnCall; ++call) display::scrollerStep(scroller, *screen);
    // Character k has mask 70h + (k + 1) % 16, so 79h for the last one holds while the text length
    // leaves remainder 9 when divided by 16. A text of another length may need new values here and
    // below.
    EXPECT_EQ(scroller.colourMask, 0x79);
    EXPECT_EQ(scroller.textPosition, data::scrollTextLength);
    display::scrollerStep(scroller, *screen);
    // The column is fed before anything is read, so it still has the old mask, although the same
    // call goes on to spend 7Ah on the marker and 7Bh on character 0.
    EXPECT_EQ(fedColumn(*screen), masked(glyphColumn(data::scrollText[data::scrollTextLength - 1], 7), 0x79));
    EXPECT_EQ(scroller.colourMask, 0x7B);
    EXPECT_EQ(scroller.textPosition, 1);
    display::scrollerStep(scroller, *screen);
    EXPECT_EQ(fedColumn(*screen), masked(glyphColumn(data::scrollText[0], 0), 0x7B));
}

TEST(Rotation, FirstRotationWritesTheSlotsFromOneOn) {
    fake::FakePlatform machine;
    display::RotationState rotation;
    display::rotationStep(rotation, machine);
    display::rotationStep(rotation, machine);
    // After one rotation entry 112 + i holds palette colour i + 1, so 118 shows colour 7 and 127
    // takes colour 0.
    EXPECT_EQ(machine.dac(112), (platform::Rgb6{0, 10, 0}));
    EXPECT_EQ(machine.dac(126), (platform::Rgb6{0, 0, 0}));
    EXPECT_EQ(machine.dac(127), (platform::Rgb6{0, 0, 0}));
    EXPECT_EQ(machine.dac(118), (platform::Rgb6{60, 63, 60}));
}

TEST(Rotation, EverySecondCallRotatesTheSixteenColoursOnePlace) {
    fake::FakePlatform machine;
    display::RotationState rotation;
    for (int call = 1; call <= 80; ++call) {
        machine.clearLogs();
        display::rotationStep(rotation, machine);
        if (call % 2 == 1) {
            ASSERT_TRUE(machine.dacWrites().empty()) << call;
            continue;
        }
        ASSERT_EQ(machine.dacWrites().size(), 1u);
        const auto& write = machine.dacWrites()[0];
        ASSERT_EQ(write.first, 112);
        ASSERT_EQ(write.colours.size(), 16u);
        // Call 32 makes the 16th rotation, which brings the palette back to its starting order; 80
        // calls go round two and a half times.
        const int rotations = call / 2;
        for (int i = 0; i < 16; ++i) {
            ASSERT_EQ(write.colours[i], data::rotationPalette[(i + rotations) % 16])
                << "call " << call << " entry " << i;
        }
    }
}

}   // namespace

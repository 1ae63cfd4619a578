// The bottom scroller works in place on the screen: it moves only its own pixels (70h and up), so the
// stars pass through its rows, and its colour band runs by rewriting sixteen DAC entries.
#include "display/Scroller.hpp"

#include "display/ScreenLayout.hpp"
#include "display/Text.hpp"

namespace display {

namespace {
constexpr int firstRow = scrollerFirstRow;
constexpr int rowCount = data::glyphRows;
constexpr int feedColumn = platform::screenWidth - 1;
constexpr std::uint8_t lowestScrollerPixel = scrollerFirstEntry;
constexpr std::uint8_t firstMask = scrollerFirstMask;
constexpr std::uint8_t maskCycleEnd = 0x80;
constexpr std::uint8_t textEnd = 0xFF;
constexpr std::uint8_t columnsPerGlyph = data::glyphColumns;
constexpr std::uint16_t bytesPerColumn = rowCount;

constexpr std::uint8_t firstRotatedEntry = scrollerFirstEntry;
constexpr std::size_t rotatedColours = rotationSlots - 1;
constexpr std::size_t spareSlot = rotationSlots - 1;

void readNextCharacter(ScrollerState& scroller) {
    // At most one end marker per read: a text with no character before it scrolls blanks.
    for (int pass = 0; pass < 2; ++pass) {
        if (++scroller.colourMask == maskCycleEnd) scroller.colourMask = firstMask;
        const std::uint16_t at = scroller.textPosition++;
        const std::uint8_t code = at < data::scrollText.size() ? data::scrollText[at] : textEnd;
        if (code != textEnd) {
            scroller.glyphColumn = static_cast<std::uint16_t>(lookupGlyph(code) * data::glyphBytes);
            scroller.columnsLeft = columnsPerGlyph;
            return;
        }
        scroller.textPosition = 0;   // the end marker takes no frame: the text starts again at once
    }
    scroller.glyphColumn = blankGlyphColumn;
    scroller.columnsLeft = columnsPerGlyph;
}
}   // namespace

void scrollerStep(ScrollerState& scroller, platform::FrameBuffer& screen) {
    for (int r = 0; r < rowCount; ++r) {
        std::uint8_t* row = screen.pixels + (firstRow + r) * platform::screenWidth;
        // Left to right, so each pixel is read before it is rewritten.
        for (int x = 0; x < feedColumn; ++x) {
            const std::uint8_t right = row[x + 1];
            if (right >= lowestScrollerPixel) {
                row[x] = right;
            } else if (row[x] >= lowestScrollerPixel) {
                row[x] = 0;   // nothing of the scroller follows: background, not what was there before
            }
        }
    }

    const auto& glyphs = data::scrollerGlyphs;
    for (int r = 0; r < rowCount; ++r) {
        const std::size_t at = std::size_t{scroller.glyphColumn} + static_cast<std::size_t>(r);
        const std::uint8_t ink = at < glyphs.size() ? glyphs[at] : 0;
        screen.pixels[(firstRow + r) * platform::screenWidth + feedColumn] = ink & scroller.colourMask;
    }
    scroller.glyphColumn = static_cast<std::uint16_t>(scroller.glyphColumn + bytesPerColumn);

    if (--scroller.columnsLeft != 0) return;
    readNextCharacter(scroller);
}

void rotationStep(RotationState& rotation, platform::Platform& platform) {
    if (++rotation.frameCount < rotationPeriodFrames) return;
    rotation.frameCount = 0;
    auto& slots = rotation.slots;
    slots[spareSlot] = slots[0];
    for (std::size_t i = 0; i < rotatedColours; ++i) slots[i] = slots[i + 1];
    platform.writeDac(firstRotatedEntry, slots.data(), rotatedColours);
}

}   // namespace display

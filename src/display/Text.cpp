// Text drawing works in rows and columns, never flat offsets, so that text running off the right
// edge or the bottom is clipped instead of wrapping onto the next pixel row.
#include "display/Text.hpp"

#include "data/BuiltInData.hpp"
#include "display/ScreenLayout.hpp"
#include "platform/Platform.hpp"

namespace display {

namespace {
constexpr int cellWidth = data::glyphColumns;
constexpr int lineHeight = data::glyphRows + 1;   // a glyph's rows and one empty row
constexpr std::uint8_t firstMappedCode = data::firstMappedCode;
constexpr std::uint8_t lastMappedCode = data::lastMappedCode;
constexpr std::uint8_t spaceCode = 0x20;
constexpr int glyphRows = data::glyphRows;
constexpr std::size_t destinationBytes = data::textStreamDestinationBytes;
// Used for characters before a stream's first colour byte (no built-in stream has any):
// the title and description colour, so stray text at least shows in the text colour.
constexpr std::uint8_t defaultMask = textDacEntry;
}   // namespace

std::uint8_t lookupGlyph(std::uint8_t code) {
    if (code < firstMappedCode || code > lastMappedCode) return data::blankGlyph;
    return data::glyphMap[code - firstMappedCode];
}

void drawGlyph(TextTarget target, int row, int column, std::uint8_t code, std::uint8_t mask) {
    if (code == spaceCode) return;
    const std::uint8_t* glyph = &data::textGlyphs[std::size_t{lookupGlyph(code)} * data::glyphBytes];
    for (int glyphRow = 0; glyphRow < glyphRows; ++glyphRow) {
        const int y = row + glyphRow;
        if (y < 0 || y >= target.rows) continue;
        for (int glyphColumn = 0; glyphColumn < cellWidth; ++glyphColumn) {
            const std::uint8_t ink = glyph[glyphRow * cellWidth + glyphColumn];
            const int x = column + glyphColumn;
            if (ink == 0 || x < 0 || x >= platform::screenWidth) continue;
            target.pixels[y * platform::screenWidth + x] = ink & mask;
        }
    }
}

void drawText(std::span<const std::uint8_t> stream, TextTarget target) {
    if (stream.size() < destinationBytes) return;
    const int destination = stream[0] | (stream[1] << 8);
    const int column = destination % platform::screenWidth;
    int lineRow = destination / platform::screenWidth;
    int cursorColumn = column;
    std::uint8_t mask = defaultMask;
    for (std::uint8_t command : stream.subspan(destinationBytes)) {
        if (command == endCommand) return;
        if (command == newLineCommand) {
            lineRow += lineHeight;
            cursorColumn = column;
        } else if (command >= firstColourCommand) {
            mask = command;
        } else {
            drawGlyph(target, lineRow, cursorColumn, command, mask);
            cursorColumn += cellWidth;
        }
    }
}

}   // namespace display

// Placeholder glyphs and texts until the font and texts land.
#include "data/BuiltInData.hpp"

namespace data {

namespace {
// The stream ends at the fourth byte; the remaining 164 are zero fill.
constexpr std::array<std::uint8_t, 168> emptyDescription{0, 0, 0x89, 0};
}  // namespace

const std::array<std::uint8_t, glyphCount * glyphBytes> textGlyphs{};
const std::array<std::uint8_t, glyphCount * glyphBytes> scrollerGlyphs{};
// Zero entries send every code from 20h to 5Ah to glyph 0, not blankGlyph.
const std::array<std::uint8_t, 0x5A - 0x20 + 1> glyphMap{};
const std::array<std::uint8_t, 34> titleText{0x6E, 0x42, 0x89, 0};
// 109 must equal menuTextBytes: 2 + 1, nine colours, 89 characters, 8 breaks.
const std::array<std::uint8_t, 109> menuText{0xEE, 0x57, 0x80, 0};
// All nine spans view one static array, so they stay valid throughout the run.
const std::array<std::span<const std::uint8_t>, menuEntryCount> descriptionTexts{
    emptyDescription, emptyDescription, emptyDescription, emptyDescription, emptyDescription,
    emptyDescription, emptyDescription, emptyDescription, emptyDescription};
const std::array<std::uint8_t, 23> exitMessage{'R', 'E', 'T', 'R', 'A', 'C', 'E', ' ', ' ', ' ', ' ', ' ',
                                               ' ', ' ', ' ', ' ', 10, 13, 10, 13, 10, 13, '$'};

}  // namespace data

// Static lettering: the glyph lookup shared with the scroller, and drawing of glyphs and text
// streams into any bitmap with the screen's row pitch.
#pragma once

#include <cstdint>
#include <span>

namespace display {

// A bitmap 320 pixels wide (the screen, or a description buffer) and how many rows it has;
// nothing is drawn outside it.
struct TextTarget {
    std::uint8_t* pixels = nullptr;
    int rows = 0;
};

// A text stream's command bytes besides the character codes.
constexpr std::uint8_t endCommand = 0x00;
constexpr std::uint8_t firstColourCommand = 0x80;   // 80h..FEh set the colour mask
constexpr std::uint8_t newLineCommand = 0xFF;

// Glyph index 0..49 for a character code; codes without a glyph of their own give the blank glyph.
std::uint8_t lookupGlyph(std::uint8_t code);

// Draws the character's cell with its top-left pixel at (row, column); each ink pixel is ANDed
// with the mask, zero pixels leave the target alone.
void drawGlyph(TextTarget target, int row, int column, std::uint8_t code, std::uint8_t mask);

// Draws a whole stream (a 16-bit destination, then command bytes) at the destination it carries.
// A stream without its 00h end stops at the end of its bytes.
void drawText(std::span<const std::uint8_t> stream, TextTarget target);

}   // namespace display

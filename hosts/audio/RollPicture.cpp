/*
 * Draws marks and letters into an RGB pixel buffer. Drawing goes through put, which drops pixels
 * outside the picture, so shapes and text may run over an edge. Text can look at the pixels
 * already there and leave alone those that are not plain, so the order of drawing decides what
 * shows.
 */
#include "audio/RollPicture.hpp"

#include <algorithm>
#include <cstdlib>

#include "display/Text.hpp"

namespace audio::roll {

namespace {

constexpr std::uint8_t fullInk = 0xFF;   // a glyph's ink (its faint edge pixels are left out)

}   // namespace

Picture::Picture(int w, int h)
    : width(w), height(h), rgb(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3) {
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) put(x, y, background);
    }
}

void Picture::mark(int x, int y, int shape, Rgb colour) {
    const int centre = x + markReach;
    for (int dy = -markReach; dy <= markReach; ++dy) {
        for (int dx = -markReach; dx <= markReach; ++dx) {
            const int across = std::abs(dx), down = std::abs(dy);
            // With a reach of 3 the triangle has one pixel in its top row (dy = -3) and seven in
            // its bottom one (dy = 3). Shape 5 is a triangle again, as 5 % 4 is 1.
            const bool inked = shape % 4 == 0   ? across + down <= markReach
                               : shape % 4 == 1 ? 2 * across <= dy + markReach
                               : shape % 4 == 2 ? true
                                                : across == down;
            if (inked) put(centre + dx, y + dy, colour);
        }
    }
}

bool Picture::plain(int x, int y) const {
    // A point outside the picture is not plain, which also keeps the reads below inside rgb.
    if (x < 0 || y < 0 || x >= width || y >= height) return false;
    const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + x) * 3;
    const Rgb c{rgb[i], rgb[i + 1], rgb[i + 2]};
    const auto same = [c](Rgb other) { return c.r == other.r && c.g == other.g && c.b == other.b; };
    return same(laneBackground) || same(octaveLine) || std::any_of(columnLines.begin(), columnLines.end(), same);
}

int Picture::text(int x, int y, const std::string& line, Rgb colour, bool under) {
    for (const char c : line) {
        // The lettering has capitals only, and no underscore: a dash stands in.
        const auto code = static_cast<std::uint8_t>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c == '_' ? '-' : c);
        const std::uint8_t* glyph = &data::textGlyphs[std::size_t{display::lookupGlyph(code)} * data::glyphBytes];
        for (int row = 0; row < letterRows; ++row) {
            for (int column = 0; column < letterColumns; ++column) {
                // Nor a colon: two dots of two by two.
                const bool dot = (row == 1 || row == 2 || row == 4 || row == 5) && (column == 2 || column == 3);
                const bool inked = c == ':' ? dot : glyph[row * letterColumns + column] == fullInk;
                if (inked && (!under || plain(x + column, y + row))) put(x + column, y + row, colour);
            }
        }
        // Each byte takes one cell, inked or not, as widthOf reckons, so a measured label ends
        // where it was expected to.
        x += letterColumns;
    }
    return x;
}

}   // namespace audio::roll

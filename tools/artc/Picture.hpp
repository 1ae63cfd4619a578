// The two picture sources: a palette text and an indexed image text.
//
// Palette:   "entries N", then lines "index red green blue" (6-bit components); unlisted entries are black.
// Image:     "size W H", "key BASE SYMBOLS" (the k-th symbol is pixel value BASE + k, '.' is 0),
//            "rows", then H lines of W symbols.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "AssetText.hpp"
#include "platform/Platform.hpp"

namespace artc {

using platform::Rgb6;

struct Palette {
    std::vector<Rgb6> colours;
    std::vector<std::string> names;   // the comment of each entry's line, for the written file
};

struct IndexedImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;    // row-major pixel values
    std::vector<std::size_t> rowLines;   // source line of each row, for reports
    std::uint8_t at(int x, int y) const { return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
};

Palette readPalette(const AssetText& text);
IndexedImage readImage(const AssetText& text);

// Writers for the drawing commands, which produce the editable sources.
void writePalette(const std::string& path, const Palette& palette, const std::string& header);
void writeImage(const std::string& path, const IndexedImage& image, int base, const std::string& symbols,
                const std::string& header);

}   // namespace artc

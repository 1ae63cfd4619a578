// The piano roll's picture as it is put together: its layout (a legend along the top, under it a
// band of pattern headers, then the notes and the drum strip), and the RGB pixels, clipped at the
// edges, with the show's lettering and the drum lanes' marks drawn on them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "audio/RollColours.hpp"
#include "data/BuiltInData.hpp"

namespace audio::roll {

constexpr int pixelsPerSemitone = 5;
constexpr int margin = 6;
constexpr int letterRows = data::glyphRows;
constexpr int letterColumns = data::glyphColumns;
constexpr int bandGap = 4;
// Under the legend, a band for each pattern's header; then the notes.
constexpr int headerTop = margin + letterRows + bandGap;
constexpr int notesTop = headerTop + letterRows + bandGap;
// The drum strip under the notes: a lane a drum channel, its name in the lane's top rows and under
// them its hits, drawn as marks where they strike (a shape a lane) and a thin, dim line while they
// sound that stops short of the next mark.
constexpr int markReach = 3;   // a mark's half-width and half-height, its left edge on the strike
constexpr int laneHeight = letterRows + 1 + 2 * markReach + 1;
constexpr int laneCentre = laneHeight - 1 - markReach;   // the marks' centre row, under the name
constexpr int laneGap = 2;
constexpr int laneStep = laneHeight + laneGap;

struct Picture {
    int width;
    int height;
    std::vector<std::uint8_t> rgb;

    Picture(int w, int h);
    void put(int x, int y, Rgb colour) {
        if (x < 0 || y < 0 || x >= width || y >= height) return;
        const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + x) * 3;
        rgb[at] = colour.r;
        rgb[at + 1] = colour.g;
        rgb[at + 2] = colour.b;
    }
    // A drum lane's mark with its left edge at x, centred on row y: a diamond, a triangle, a square
    // or a cross, by `shape` (taken round).
    void mark(int x, int y, int shape, Rgb colour);
    // Whether (x, y) shows nothing but the background and its lines.
    bool plain(int x, int y) const;
    // Text in the show's lettering with its top-left corner at (x, y), drawn only where the picture
    // is plain if `under`; returns the x after it.
    int text(int x, int y, const std::string& line, Rgb colour, bool under = false);
};

// How wide a line of the lettering is.
inline int widthOf(const std::string& text) { return static_cast<int>(text.size()) * letterColumns; }

}   // namespace audio::roll

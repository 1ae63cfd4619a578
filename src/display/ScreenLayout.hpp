// Where everything sits on the 320 x 200 screen and in the 256-entry palette; the drawing code
// keeps out of each other's way by these numbers alone.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "data/BuiltInData.hpp"
#include "platform/Platform.hpp"

namespace display {

constexpr std::size_t rowOffset(int row) { return std::size_t(row) * platform::screenWidth; }

// Where the title's and the first menu line's character cells begin; the text streams place them.
constexpr int titleFirstRow = 53;
constexpr int titleFirstColumn = 46;
constexpr int menuFirstRow = 70;
constexpr int menuFirstColumn = 110;

// Rows 191..198: the scroller, a glyph high.
constexpr int scrollerFirstRow = 191;

// Rows 151..182: the playing entry's description.
constexpr int descriptionAreaFirstRow = 151;
constexpr int descriptionAreaRows = 32;
constexpr int descriptionAreaLastRow = descriptionAreaFirstRow + descriptionAreaRows - 1;
constexpr std::size_t descriptionAreaOffset = rowOffset(descriptionAreaFirstRow);   // 48320
constexpr std::size_t descriptionAreaBytes = rowOffset(descriptionAreaRows);        // 10240

// Palette allocation.
constexpr std::uint8_t greyRampFirstEntry = 0;
constexpr std::uint8_t logoPaletteFirstEntry = 64;
constexpr std::uint8_t logoPixelFirst = 80;   // the logo's own pixels are 80..111; 64..79 are the stars'
constexpr std::uint8_t logoPixelLast =
    static_cast<std::uint8_t>(logoPaletteFirstEntry + std::tuple_size_v<decltype(data::logoPalette)> - 1);
// The scroller's pixels and its rotating colour band: 70h..7Fh, inside the logo's range, so that
// pixel values alone tell the scroller from the stars.
constexpr std::uint8_t scrollerFirstEntry = 0x70;
constexpr std::uint8_t firstMenuDacEntry = 128;   // menu line k uses entry 128 + k
constexpr std::uint8_t textDacEntry = 137;        // title and descriptions, never animated
constexpr std::uint8_t spritePaletteFirstEntry = 138;
constexpr std::uint8_t spritePixelFirst = spritePaletteFirstEntry + 1;   // 138 is never drawn
constexpr std::uint8_t spritePixelLast =
    static_cast<std::uint8_t>(spritePaletteFirstEntry + std::tuple_size_v<decltype(data::spritePalette)> - 1);

// The colour of every menu line that is not highlighted, and of the title and descriptions.
constexpr platform::Rgb6 menuBaseColour{32, 32, 48};

// DAC 0..63: entry i is grey (i, i, i); black is the background, white the closing effect.
constexpr std::array<platform::Rgb6, 64> greyRamp = [] {
    std::array<platform::Rgb6, 64> ramp{};
    for (std::size_t i = 0; i < ramp.size(); ++i) {
        const auto level = static_cast<std::uint8_t>(i);
        ramp[i] = {level, level, level};
    }
    return ramp;
}();

// Loads the grey ramp, the logo's and the sprite's colours, in that order.
void loadStartUpPalette(platform::Platform& platform);

}   // namespace display

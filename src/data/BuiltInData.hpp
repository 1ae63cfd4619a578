// The built-in content: every picture, palette, glyph, text, path and tune the show uses.
// Read-only for the whole run. The artistic items are compiled from assets/ at build time;
// the fixed tables of the show's own design are written here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/Platform.hpp"

namespace data {

using platform::Rgb6;

constexpr int menuEntryCount = 9;
constexpr int glyphCount = 50;
constexpr int glyphRows = 7;
constexpr int glyphColumns = 8;
constexpr int glyphBytes = glyphRows * glyphColumns;   // a byte a pixel
constexpr int blankGlyph = 49;
constexpr int logoRows = 75;
constexpr std::size_t logoBytes = std::size_t{logoRows} * platform::screenWidth;   // 24000
constexpr std::size_t waypointCount = 512;
constexpr std::size_t scrollTextLength = 2265;   // characters, then the FFh end marker

// Pictures and palettes.
extern const std::array<std::uint8_t, logoBytes> logoImage;   // 0 or 80..111
extern const std::array<Rgb6, 48> logoPalette;                // DAC 64..111
extern const std::array<Rgb6, 59> spritePalette;              // DAC 138..196

// Glyphs: the same 50 shapes stored row by row and column by column.
extern const std::array<std::uint8_t, glyphCount * glyphBytes> textGlyphs;
extern const std::array<std::uint8_t, glyphCount * glyphBytes> scrollerGlyphs;
constexpr std::uint8_t firstMappedCode = 0x20;   // the glyph map covers character codes 20h..5Ah
constexpr std::uint8_t lastMappedCode = 0x5A;
extern const std::array<std::uint8_t, lastMappedCode - firstMappedCode + 1> glyphMap;

// Text streams: a 16-bit destination, then command bytes, ended by 00h. The title is one line
// of titleLength characters; menu line k, menuLineLengths[k] characters, opens with its colour.
constexpr int titleLength = 30;
constexpr std::array<int, menuEntryCount> menuLineLengths{12, 8, 13, 6, 13, 4, 8, 11, 14};
constexpr int longestMenuLine = [] {
    int longest = 0;
    for (int length : menuLineLengths) longest = length > longest ? length : longest;
    return longest;
}();
constexpr std::size_t textStreamDestinationBytes = 2;
constexpr std::size_t titleTextBytes = textStreamDestinationBytes + 1 + titleLength + 1;   // colour, text, end
constexpr std::size_t menuTextBytes = [] {
    std::size_t bytes = textStreamDestinationBytes + 1;                    // the end
    for (int length : menuLineLengths) bytes += 1 + std::size_t(length);   // the colour, the text
    return bytes + menuEntryCount - 1;                                     // a line break between lines
}();
extern const std::array<std::uint8_t, titleTextBytes> titleText;
extern const std::array<std::uint8_t, menuTextBytes> menuText;
extern const std::array<std::span<const std::uint8_t>, menuEntryCount> descriptionTexts;
extern const std::array<std::uint8_t, scrollTextLength + 1> scrollText;
constexpr int signOffLength = 16;   // the exit message's characters, then LF CR three times and '$'
extern const std::array<std::uint8_t, signOffLength + 3 * 2 + 1> exitMessage;

// Sprite: run-format image (little-endian words), its spawn point and the flight path
// (words x, y, steps per waypoint, then a single 0 word).
extern const std::array<std::uint8_t, 187> spriteImage;
struct Point16 {
    std::int16_t x;
    std::int16_t y;
};
constexpr Point16 spawnPoint{266, 98};
constexpr std::size_t wordsPerWaypoint = 3;
extern const std::array<std::uint16_t, waypointCount * wordsPerWaypoint + 1> waypointList;

// The nine tunes, RAD version 1 modules, module k for menu entry k.
extern const std::array<std::span<const std::uint8_t>, menuEntryCount> tuneModules;

// The pulse of the selected menu line, in the order of the table (the cycle starts at entry 1).
constexpr std::array<Rgb6, 16> highlightColours{{
    {0, 0, 10},
    {0, 0, 30},
    {10, 10, 40},
    {10, 20, 40},
    {15, 25, 45},
    {25, 55, 35},
    {35, 59, 60},
    {63, 63, 63},
    {40, 60, 40},
    {30, 55, 25},
    {20, 50, 10},
    {5, 40, 5},
    {3, 30, 3},
    {0, 20, 0},
    {0, 10, 0},
    {0, 0, 0},
}};

// The scroller's colour band for DAC 112..127, and the spare slot the rotation passes through.
constexpr std::array<Rgb6, 17> rotationPalette{{
    {0, 0, 0},
    {0, 10, 0},
    {0, 20, 0},
    {0, 30, 0},
    {10, 45, 10},
    {30, 55, 30},
    {40, 60, 40},
    {60, 63, 60},
    {60, 63, 60},
    {50, 60, 50},
    {30, 50, 30},
    {10, 40, 10},
    {0, 35, 0},
    {0, 20, 0},
    {0, 10, 0},
    {0, 0, 0},
    {0, 0, 0},
}};

}   // namespace data

// Placeholder sprite, path and scroll text until the artwork lands.
#include "data/BuiltInData.hpp"

namespace data {

namespace {
constexpr std::array<std::uint8_t, 187> makeSprite() {
    // Row shapes of the disc: first column and length per row, from the top.
    constexpr int first[13] = {-3, -4, -5, -6, -6, -7, -7, -7, -7, -6, -6, -5, -4};
    constexpr int length[13] = {6, 8, 10, 12, 12, 14, 14, 14, 14, 12, 12, 10, 8};
    std::array<std::uint8_t, 187> image{};
    std::size_t at = 0;
    image[at++] = 13;
    image[at++] = 0;
    for (int row = 0; row < 13; ++row) {
        int skip = row == 0 ? -6 * 320 + first[0] : 320 - length[row - 1] + (first[row] - first[row - 1]);
        auto word = static_cast<std::uint16_t>(skip);
        image[at++] = static_cast<std::uint8_t>(word & 0xFF);
        image[at++] = static_cast<std::uint8_t>(word >> 8);
        image[at++] = static_cast<std::uint8_t>(length[row]);
        for (int i = 0; i < length[row]; ++i) image[at++] = static_cast<std::uint8_t>(139 + row);
    }
    return image;
}

constexpr std::array<std::uint16_t, waypointCount * 3 + 1> makePath() {
    // The fixed start of the path, a straight run back to the fixed last waypoint, and the end word.
    std::array<std::uint16_t, waypointCount * 3 + 1> path{};
    constexpr int fixedStart[4][2] = {{266, 98}, {268, 101}, {268, 104}, {268, 107}};
    for (std::size_t i = 0; i < waypointCount; ++i) {
        int x = 0;
        int y = 0;
        if (i < 4) {
            x = fixedStart[i][0];
            y = fixedStart[i][1];
        } else {
            const int t = static_cast<int>(i) - 3;   // 1..508
            x = 268 + (261 - 268) * t / 508;
            y = 107 + (94 - 107) * t / 508;
        }
        path[i * 3] = static_cast<std::uint16_t>(x);
        path[i * 3 + 1] = static_cast<std::uint16_t>(y);
        path[i * 3 + 2] = 2;
    }
    return path;
}

constexpr std::array<std::uint8_t, scrollTextLength + 1> makeScrollText() {
    std::array<std::uint8_t, scrollTextLength + 1> text{};
    constexpr char words[] = "RETRACE ";
    constexpr std::size_t trailingSpaces = 63;
    for (std::size_t i = 0; i < scrollTextLength; ++i) {
        text[i] = i < scrollTextLength - trailingSpaces ? static_cast<std::uint8_t>(words[i % 8]) : ' ';
    }
    text[scrollTextLength] = 0xFF;
    return text;
}
}  // namespace

const std::array<std::uint8_t, 187> spriteImage = makeSprite();
const std::array<std::uint16_t, waypointCount * 3 + 1> waypointList = makePath();
const std::array<std::uint8_t, scrollTextLength + 1> scrollText = makeScrollText();

}  // namespace data

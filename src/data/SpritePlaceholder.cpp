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
    std::array<std::uint16_t, waypointCount * 3 + 1> path{};
    path[0] = 266;
    path[1] = 98;
    path[2] = 2;
    return path;
}

constexpr std::array<std::uint8_t, scrollTextLength + 1> makeScrollText() {
    std::array<std::uint8_t, scrollTextLength + 1> text{};
    constexpr char words[] = "RETRACE ";
    for (std::size_t i = 0; i < scrollTextLength; ++i) text[i] = static_cast<std::uint8_t>(words[i % 8]);
    text[scrollTextLength] = 0xFF;
    return text;
}
}  // namespace

const std::array<std::uint8_t, 187> spriteImage = makeSprite();
const std::array<std::uint16_t, waypointCount * 3 + 1> waypointList = makePath();
const std::array<std::uint8_t, scrollTextLength + 1> scrollText = makeScrollText();

}  // namespace data

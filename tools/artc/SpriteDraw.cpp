// artc draw-sprite: the first cut of the sprite, written as the editable picture and palette.
//
// A glass-and-ruby ball in the disc shape the show's sprite slot takes: lit from the upper left
// with a hard white highlight, a body ramp from deep wine to coral, and a cold blue rim light
// bounced up from the lower right.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "Commands.hpp"
#include "Layout.hpp"
#include "Picture.hpp"

namespace artc {

namespace {

// First column (relative to the sprite's position) and length of each of the 13 rows.
constexpr std::array<std::pair<int, int>, 13> rowShape{{
    {-3, 6},
    {-4, 8},
    {-5, 10},
    {-6, 12},
    {-6, 12},
    {-7, 14},
    {-7, 14},
    {-7, 14},
    {-7, 14},
    {-6, 12},
    {-6, 12},
    {-5, 10},
    {-4, 8},
}};
constexpr int bodyColours = 44;   // palette entries 1..44, dark to bright
constexpr int rimColours = 14;    // entries 45..58, dim to bright

Rgb6 mix(Rgb6 a, Rgb6 b, double t) {
    const auto lerp = [t](int p, int q) { return std::uint8_t(std::lround(p + (q - p) * t)); };
    return {lerp(a.red, b.red), lerp(a.green, b.green), lerp(a.blue, b.blue)};
}

// A ramp through several colours, at t in 0..1.
template <std::size_t n>
Rgb6 ramp(const std::array<Rgb6, n>& stops, double t) {
    const double at = std::clamp(t, 0.0, 1.0) * (n - 1);
    const std::size_t i = std::min(n - 2, std::size_t(at));
    return mix(stops[i], stops[i + 1], at - double(i));
}

}   // namespace

void drawSprite(const std::string& imagePath, const std::string& palettePath) {
    const std::array<Rgb6, 6> body{{{6, 0, 8}, {18, 1, 14}, {34, 4, 18}, {50, 14, 22}, {61, 34, 32}, {63, 58, 54}}};
    const std::array<Rgb6, 3> rim{{{10, 8, 30}, {20, 28, 50}, {36, 52, 63}}};
    Palette palette;
    palette.colours.assign(59, Rgb6{});
    palette.names.assign(59, "");
    palette.names[0] = "no pixel";
    for (int i = 0; i < bodyColours; ++i) {
        palette.colours[std::size_t(1 + i)] = ramp(body, double(i) / (bodyColours - 1));
        palette.names[std::size_t(1 + i)] = i == 0 ? "body, darkest" : i == bodyColours - 1 ? "highlight" : "body";
    }
    for (int i = 0; i < rimColours; ++i) {
        palette.colours[std::size_t(1 + bodyColours + i)] = ramp(rim, double(i) / (rimColours - 1));
        palette.names[std::size_t(1 + bodyColours + i)] = i == 0 ? "rim light, dim" : "rim light";
    }

    IndexedImage image;
    image.width = 14;
    image.height = 13;
    image.pixels.assign(14 * 13, 0);
    // The disc's middle sits half a pixel left of and below the position pixel.
    const double centreX = -0.5;
    const double centreY = 0.4;
    const double radius = 7.1;
    const double lx = -0.5, ly = -0.6, lz = std::sqrt(1 - 0.25 - 0.36);
    const double rx = 0.6, ry = 0.7;   // the rim light comes from the lower right, grazing
    for (int row = 0; row < 13; ++row) {
        const auto [first, length] = rowShape[std::size_t(row)];
        for (int k = 0; k < length; ++k) {
            const int column = first + k;
            double nx = (column + 0.5 - 0.5 - centreX) / radius;
            double ny = (row - spriteAnchorRow - centreY) / radius;
            const double r = std::hypot(nx, ny);
            if (r > 0.97) {
                nx *= 0.97 / r;
                ny *= 0.97 / r;
            }
            const double nz = std::sqrt(std::max(0.0, 1 - nx * nx - ny * ny));
            const double diffuse = std::max(0.0, nx * lx + ny * ly + nz * lz);
            // Highlight: the mirror direction of the light against the viewer.
            const double hz = 2 * diffuse * nz - lz;
            const double specular = std::pow(std::max(0.0, hz), 18);
            const double level = std::clamp(0.08 + 0.75 * diffuse + 0.6 * specular, 0.0, 1.0);
            const double rimLight = std::max(0.0, nx * rx + ny * ry) * (1 - nz);
            int entry = 1 + int(std::lround(level * (bodyColours - 1)));
            if (rimLight > 0.25 && level < 0.45) {
                entry = 1 + bodyColours + std::min(rimColours - 1, int((rimLight - 0.25) / 0.6 * rimColours));
            }
            image.pixels[std::size_t(row * 14 + column + spriteAnchorColumn)] =
                std::uint8_t(spritePaletteFirstDac + entry);
        }
    }
    writePalette(palettePath, palette, "# The sprite's colours, DAC 138..196: entry k colours pixel value 138 + k.\n");
    writeImage(imagePath, image, spriteValueFirst, "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuv",
               "# The flying sprite, 14 x 13; the sprite's position is column 7, row 6 (from 0).\n"
               "# '.' is not part of the sprite; symbol k is pixel value 139 + k, coloured by entry 1 + k\n"
               "# of palette.txt. Each row must be one unbroken run; the shape is the show's fixed disc.\n");
}

}   // namespace artc

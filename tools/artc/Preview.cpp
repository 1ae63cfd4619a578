// artc preview: the artwork as it will meet on the screen, for looking at while drawing.
// Text cells are shown as plain blocks, since the glyphs are not the artwork's.
#include <png.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "Commands.hpp"
#include "FlightPath.hpp"
#include "Layout.hpp"
#include "Picture.hpp"

namespace artc {

namespace {

// Expects rgb to hold width * height * 3 bytes, rows from the top down with no padding between
// them.
void writePng(const std::string& path, int width, int height, const std::vector<std::uint8_t>& rgb) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) failFile(path, "cannot be written");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error in a later call by jumping back to this point, so it has to be set
    // before the first call that writes. failFile ends the program, so the half-done write is not
    // resumed.
    if (setjmp(png_jmpbuf(png))) failFile(path, "PNG write error");
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) png_write_row(png, rgb.data() + std::size_t(y) * std::size_t(width) * 3);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Closing flushes what is still buffered, so a full disk may show up only here.
    if (std::fclose(file) != 0) failFile(path, "write error");
}

}   // namespace

// Paints the logo, then the text blocks, the path dots and the sprites. The order matters, because
// front records which pixels are taken and the later steps look at it before they paint.
void preview(const std::string& assetsDir, const std::string& pngPath, int frame, int scale) {
    const IndexedImage logo = readImage(loadAsset(assetsDir + "/logo/logo.txt"));
    const Palette logoPalette = readPalette(loadAsset(assetsDir + "/logo/palette.txt"));
    const IndexedImage sprite = readImage(loadAsset(assetsDir + "/sprite/sprite.txt"));
    const Palette spritePalette = readPalette(loadAsset(assetsDir + "/sprite/palette.txt"));
    const FlightPath path = buildFlightPath(loadAsset(assetsDir + "/path/path.txt"));

    constexpr int w = platform::screenWidth;
    constexpr int h = platform::screenHeight;
    std::vector<Rgb6> screen(w * h, Rgb6{});
    std::vector<bool> front(w * h, false);   // logo and text: the sprites pass behind these
    for (int y = 0; y < logo.height; ++y) {
        for (int x = 0; x < w; ++x) {
            if (const int v = logo.at(x, y); v != 0) {
                // Pixel values count from the start of the whole DAC table, while the palette
                // counts from its own first entry, hence the subtraction.
                screen[std::size_t(y * w + x)] = logoPalette.colours[std::size_t(v - logoPaletteFirstDac)];
                front[std::size_t(y * w + x)] = true;
            }
        }
    }
    // Row and column are in pixels, count is in cells. A cell is 8 pixels wide but only its middle
    // 6 are painted, which keeps neighbours apart: from column 0, cell 2 covers x 17 to 22.
    const auto cells = [&](int row, int column, int count, bool gaps, Rgb6 colour) {
        for (int c = 0; c < count; ++c) {
            if (gaps && c % 2 == 1) continue;
            for (int y = row; y < row + 7; ++y) {
                for (int x = column + 8 * c + 1; x < column + 8 * c + 7; ++x) {
                    screen[std::size_t(y * w + x)] = colour;
                    front[std::size_t(y * w + x)] = true;
                }
            }
        }
    };
    constexpr int lineHeight = data::glyphRows + 1;
    const Rgb6 textColour = display::menuBaseColour;
    cells(display::titleFirstRow, display::titleFirstColumn, data::titleLength, true, textColour);
    for (int k = 0; k < data::menuEntryCount; ++k) {
        cells(display::menuFirstRow + lineHeight * k, display::menuFirstColumn, data::menuLineLengths[std::size_t(k)],
              false, textColour);
    }
    constexpr int descriptionLines = display::descriptionAreaRows / lineHeight;
    constexpr int lineCells = platform::screenWidth / data::glyphColumns;
    for (int k = 0; k < descriptionLines; ++k) {
        cells(display::descriptionAreaFirstRow + lineHeight * k, 0, lineCells, false, Rgb6{20, 20, 30});
    }
    for (const Waypoint& p : path.waypoints) {
        // The dots do not mark front, so a sprite can cover the path it flies along.
        if (!front[std::size_t(p.y * w + p.x)]) screen[std::size_t(p.y * w + p.x)] = Rgb6{14, 14, 14};
    }
    // Sprite k starts a spawn period after sprite k - 1 and takes path.steps frames per waypoint.
    const int count = int(path.waypoints.size());
    for (int k = 0; k < display::maxSprites; ++k) {
        const int age = frame - display::spawnPeriodFrames * k;
        if (age < 0) continue;
        // The remainder sends a sprite round the path again. With 2 steps and 100 waypoints, age
        // 205 gives 102 and so waypoint 2.
        const Waypoint at = path.waypoints[std::size_t((age / path.steps) % count)];
        for (int y = 0; y < sprite.height; ++y) {
            for (int x = 0; x < sprite.width; ++x) {
                const int v = sprite.at(x, y);
                // Shifts the picture so that its anchor pixel, not its top left corner, lands on
                // the waypoint.
                const int sx = at.x + x - spriteAnchorColumn;
                const int sy = at.y + y - spriteAnchorRow;
                if (v == 0 || front[std::size_t(sy * w + sx)]) continue;
                screen[std::size_t(sy * w + sx)] = spritePalette.colours[std::size_t(v - spritePaletteFirstDac)];
                front[std::size_t(sy * w + sx)] = true;   // earlier sprites stay in front of later ones
            }
        }
    }
    std::vector<std::uint8_t> rgb;
    for (int y = 0; y < h * scale; ++y) {
        for (int x = 0; x < w * scale; ++x) {
            // Integer division repeats each screen pixel scale times both ways: at scale 3, output
            // columns 6 to 8 all show screen column 2.
            const Rgb6 c = screen[std::size_t((y / scale) * w + x / scale)];
            // Stretches 0..63 to 0..255, multiplying before dividing to keep precision: 63 becomes
            // 255 and 32 becomes 129.
            for (const int component : {c.red, c.green, c.blue}) rgb.push_back(std::uint8_t(component * 255 / 63));
        }
    }
    writePng(pngPath, w * scale, h * scale, rgb);
}

}   // namespace artc

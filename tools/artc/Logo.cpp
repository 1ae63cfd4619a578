// artc logo: the logo picture and its palette to logoImage and logoPalette.
#include "Commands.hpp"

#include <string>
#include <tuple>

#include "GeneratedSource.hpp"
#include "Layout.hpp"
#include "Picture.hpp"
#include "data/BuiltInData.hpp"

namespace artc {

namespace {
// Fails at the first pixel in the box that is not 0, on the source line of its row. Rows below the
// picture are skipped, so a box may reach past its foot; columns are not clipped, so the box must
// fit the width.
void checkEmpty(const AssetText& text, const IndexedImage& image, const Box& box, const char* what) {
    for (int y = box.top; y <= box.bottom && y < image.height; ++y) {
        for (int x = box.left; x <= box.right; ++x) {
            if (image.at(x, y) != 0) {
                text.fail(image.rowLines[std::size_t(y)],
                          "pixel at column " + std::to_string(x) + " lies in " + what + " and must be '.'");
            }
        }
    }
}
}   // namespace

// Checks everything before the output is created, and the size before the rest, because the box
// checks rely on the full width.
void compileLogo(const std::string& imagePath, const std::string& palettePath, const std::string& outPath) {
    const AssetText imageText = loadAsset(imagePath);
    const AssetText paletteText = loadAsset(palettePath);
    const IndexedImage image = readImage(imageText);
    const Palette palette = readPalette(paletteText);

    if (image.width != platform::screenWidth || image.height != data::logoRows) {
        failFile(imagePath, "must be " + std::to_string(platform::screenWidth) + " x " +
                                std::to_string(data::logoRows) + " pixels");
    }
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const int v = image.at(x, y);
            // 0 is background, allowed besides the logo's own values.
            if (v != 0 && (v < logoValueFirst || v > logoValueLast)) {
                imageText.fail(image.rowLines[std::size_t(y)],
                               "pixel value " + std::to_string(v) + " at column " + std::to_string(x) + " is outside " +
                                   std::to_string(logoValueFirst) + ".." + std::to_string(logoValueLast));
            }
        }
    }
    checkEmpty(imageText, image, emptyMiddle, "the open middle under the letters");
    checkEmpty(imageText, image, titleCells, "the title's cells");
    checkEmpty(imageText, image, firstMenuCells, "the first menu line's cells");
    // The size comes from the declared type of the built-in palette, not its contents, so the
    // asset must match that table's length. With 48 entries from DAC 64 the message names 64..111,
    // as the last is inclusive.
    if (palette.colours.size() != std::tuple_size_v<decltype(data::logoPalette)>) {
        constexpr std::size_t entries = std::tuple_size_v<decltype(data::logoPalette)>;
        failFile(palettePath, "must have " + std::to_string(entries) + " entries (DAC " +
                                  std::to_string(logoPaletteFirstDac) + ".." +
                                  std::to_string(logoPaletteFirstDac + entries - 1) + ")");
    }

    GeneratedSource out(outPath, "assets/logo (the picture and its palette)");
    // One picture row per source line; the pixels are widened to long, which numbers() takes
    // whatever the element type.
    out.numbers("std::uint8_t", "logoImage", std::vector<long>(image.pixels.begin(), image.pixels.end()),
                std::size_t(image.width), "row");
    out.colours("logoPalette", palette.colours);
    out.commit();
}

}   // namespace artc

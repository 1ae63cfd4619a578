// artc sprite: the sprite picture and its palette to spriteImage (run format) and spritePalette.
#include <string>
#include <tuple>

#include "Commands.hpp"
#include "GeneratedSource.hpp"
#include "Layout.hpp"
#include "Picture.hpp"
#include "data/BuiltInData.hpp"

namespace artc {

// Builds the run format: a two-byte run count, then for each row with pixels a two-byte skip, a
// length byte and the pixel values, low bytes first. The checks come before the output is
// committed, so a rejected picture writes nothing.
void compileSprite(const std::string& imagePath, const std::string& palettePath, const std::string& outPath) {
    const AssetText imageText = loadAsset(imagePath);
    const IndexedImage image = readImage(imageText);
    const Palette palette = readPalette(loadAsset(palettePath));
    if (image.width <= spriteAnchorColumn || image.height <= spriteAnchorRow) {
        failFile(imagePath, "is too small to hold the sprite's position pixel");
    }
    if (palette.colours.size() != std::tuple_size_v<decltype(data::spritePalette)>) {
        failFile(palettePath, "must have 59 entries (DAC 138..196)");
    }

    // Each row becomes one run; a run's skip leads from the end of the one before
    // (for the first run, from the sprite's position) to its first pixel.
    std::vector<long> bytes{0, 0};
    int runs = 0;
    int recordBytes = 4;
    int offset = 0;   // relative to the position, past the previous run
    for (int y = 0; y < image.height; ++y) {
        int first = -1;
        int last = -1;
        for (int x = 0; x < image.width; ++x) {
            const int v = image.at(x, y);
            if (v == 0) continue;
            if (v < spriteValueFirst || v > spriteValueLast) {
                imageText.fail(image.rowLines[std::size_t(y)],
                               "pixel value " + std::to_string(v) + " is outside 139..196");
            }
            if (last >= 0 && last != x - 1) imageText.fail(image.rowLines[std::size_t(y)], "row has a gap");
            if (first < 0) first = x;
            last = x;
        }
        // A blank row adds no run and leaves offset alone, so the next skip simply spans it.
        if (first < 0) continue;
        const int length = last - first + 1;
        const int start = (y - spriteAnchorRow) * platform::screenWidth + (first - spriteAnchorColumn);
        // A start above the position is negative and wraps to 16 bits. On a 320-pixel screen with
        // the anchor at column 7, row 6, a top row of 6 pixels from column 4 starts at -1923,
        // stored as 63613; a next row from column 3 starts at -1604, so its skip is -1604 + 1917 =
        // 313.
        const auto skip = std::uint16_t(start - offset);
        bytes.push_back(skip & 0xFF);
        bytes.push_back(skip >> 8);
        bytes.push_back(length);
        for (int x = first; x <= last; ++x) bytes.push_back(image.at(x, y));
        offset = start + length;
        ++runs;
        recordBytes += 3 + length;
    }
    if (runs == 0) failFile(imagePath, "has no pixels");
    if (recordBytes > saveRecordBytes) {
        failFile(imagePath, "needs a save record larger than " + std::to_string(saveRecordBytes) + " bytes");
    }
    // The size must match exactly, not just fit: 13 runs with 146 pixels make 2 + 39 + 146 = 187
    // bytes.
    if (bytes.size() != std::tuple_size_v<decltype(data::spriteImage)>) {
        failFile(imagePath, "makes " + std::to_string(bytes.size()) + " bytes; the sprite slot holds " +
                                std::to_string(std::tuple_size_v<decltype(data::spriteImage)>));
    }
    // The count is known only now, so it replaces the two zeros that held its place.
    bytes[0] = runs & 0xFF;
    bytes[1] = runs >> 8;

    GeneratedSource out(outPath, "assets/sprite (the picture and its palette)");
    out.numbers("std::uint8_t", "spriteImage", bytes, 16);
    out.colours("spritePalette", palette.colours);
    out.commit();
}

}   // namespace artc

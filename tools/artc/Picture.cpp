/*
 * Turns palette and picture texts into tables in memory, and writes such tables back in the same
 * notation. Both readers walk the lines by index so that a complaint can point at the line at
 * fault, and they stop at the first thing that does not fit. The writers gather their text in an
 * OutputFile, so nothing appears under the target name until the closing commit.
 */
#include "Picture.hpp"

#include <cstdio>
#include <fstream>

#include "OutputFile.hpp"

namespace artc {

Palette readPalette(const AssetText& text) {
    Palette palette;
    // Kept apart from the colours because black is a valid entry, so a colour alone cannot show
    // whether its index was already given.
    std::vector<bool> seen;
    for (std::size_t i = 0; i < text.lines.size(); ++i) {
        if (isBlankOrComment(text.lines[i])) continue;
        const auto w = words(text.lines[i]);
        if (w[0] == "entries") {
            // An empty colour table doubles as the sign that no 'entries' line has come yet. The
            // count is at least 1, so a second such line is caught here.
            if (w.size() != 2 || !palette.colours.empty()) text.fail(i, "expected one 'entries N' before the colours");
            const auto count = std::size_t(wordToInt(text, i, w[1], 1, 256));
            palette.colours.assign(count, Rgb6{});
            palette.names.assign(count, "");
            seen.assign(count, false);
            continue;
        }
        if (palette.colours.empty()) text.fail(i, "expected 'entries N' first");
        if (w.size() != 4) text.fail(i, "expected 'index red green blue'");
        const auto index = std::size_t(wordToInt(text, i, w[0], 0, long(palette.colours.size()) - 1));
        if (seen[index]) text.fail(i, "entry " + w[0] + " is given twice");
        seen[index] = true;
        palette.colours[index] =
            Rgb6{std::uint8_t(wordToInt(text, i, w[1], 0, 63)), std::uint8_t(wordToInt(text, i, w[2], 0, 63)),
                 std::uint8_t(wordToInt(text, i, w[3], 0, 63))};
        const auto hash = text.lines[i].find('#');
        if (hash != std::string::npos) {
            // Skips spaces and further '#' signs, so "# ## rim" gives "rim"; a bare '#' leaves the
            // name empty.
            const auto start = text.lines[i].find_first_not_of(" #", hash);
            if (start != std::string::npos) palette.names[index] = text.lines[i].substr(start);
        }
    }
    if (palette.colours.empty()) failFile(text.path, "holds no 'entries N'");
    return palette;
}

IndexedImage readImage(const AssetText& text) {
    IndexedImage image;
    // No key can set -1, as a base is at least 1, so it marks a missing 'key' line just as width 0
    // marks a missing 'size'.
    int base = -1;
    std::string symbols;
    std::size_t i = 0;
    for (; i < text.lines.size(); ++i) {
        if (isBlankOrComment(text.lines[i])) continue;
        const auto w = words(text.lines[i]);
        if (w[0] == "size" && w.size() == 3) {
            image.width = int(wordToInt(text, i, w[1], 1, 320));
            image.height = int(wordToInt(text, i, w[2], 1, 200));
        } else if (w[0] == "key" && w.size() == 3) {
            base = int(wordToInt(text, i, w[1], 1, 255));
            symbols = w[2];
            // The last symbol stands for base + size - 1: base 139 with 58 symbols ends at 196 and
            // passes.
            if (base + int(symbols.size()) > 256) text.fail(i, "the key runs past pixel value 255");
            for (std::size_t k = 0; k < symbols.size(); ++k) {
                if (symbols[k] == '.' || symbols.find(symbols[k], k + 1) != std::string::npos) {
                    text.fail(i, std::string("symbol '") + symbols[k] + "' is '.' or repeated");
                }
            }
        } else if (w[0] == "rows" && w.size() == 1) {
            // The break skips the loop's own increment; without this step the 'rows' line itself
            // would be read as pixels.
            ++i;
            break;
        } else {
            text.fail(i, "expected 'size W H', 'key BASE SYMBOLS' or 'rows'");
        }
    }
    if (image.width == 0 || base < 0) failFile(text.path, "needs 'size' and 'key' before 'rows'");
    for (; i < text.lines.size(); ++i) {
        const std::string& line = text.lines[i];
        if (line.empty() || line[0] == '#') continue;
        if (int(image.rowLines.size()) == image.height) text.fail(i, "more rows than the size says");
        if (int(line.size()) != image.width) {
            text.fail(i, "row has " + std::to_string(line.size()) + " pixels, expected " + std::to_string(image.width));
        }
        for (std::size_t x = 0; x < line.size(); ++x) {
            if (line[x] == '.') {
                image.pixels.push_back(0);
                continue;
            }
            const auto k = symbols.find(line[x]);
            if (k == std::string::npos) {
                text.fail(
                    i, std::string("symbol '") + line[x] + "' in column " + std::to_string(x) + " is not in the key");
            }
            // With base 139, the symbol at position 10 of the key becomes 149.
            image.pixels.push_back(std::uint8_t(base + int(k)));
        }
        image.rowLines.push_back(i);
    }
    // Surplus rows already stop inside the loop, so what is left to catch here is a shortfall.
    if (int(image.rowLines.size()) != image.height) {
        failFile(text.path,
                 "has " + std::to_string(image.rowLines.size()) + " rows, expected " + std::to_string(image.height));
    }
    return image;
}

void writePalette(const std::string& path, const Palette& palette, const std::string& header) {
    OutputFile out(path);
    out << header << "entries " << palette.colours.size() << "\n";
    out << "# entry red green blue\n";
    for (std::size_t i = 0; i < palette.colours.size(); ++i) {
        // An entry without a name is left out, and readPalette will make it black. A colour that
        // must survive the round trip therefore needs a name.
        if (palette.names[i].empty()) continue;
        const Rgb6 c = palette.colours[i];
        char line[64];
        std::snprintf(line, sizeof line, "%3zu %2d %2d %2d", i, c.red, c.green, c.blue);
        out << line << "   # " << palette.names[i] << "\n";
    }
    out.commit();
}

void writeImage(const std::string& path, const IndexedImage& image, int base, const std::string& symbols,
                const std::string& header) {
    OutputFile out(path);
    out << header << "size " << image.width << " " << image.height << "\n";
    out << "key " << base << " " << symbols << "\n";
    out << "rows\n";
    for (int y = 0; y < image.height; ++y) {
        std::string row;
        for (int x = 0; x < image.width; ++x) {
            const int v = image.at(x, y);
            // Zero is handled first because it lies below the base. A value outside the key makes
            // at() throw instead of writing a wrong symbol; one below the base wraps to a huge
            // index and throws too.
            row += v == 0 ? '.' : symbols.at(std::size_t(v - base));
        }
        out << row << "\n";
    }
    out.commit();
}

}   // namespace artc

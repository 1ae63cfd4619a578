// Checks a capture of the retrace window against a recorder dump of the same show:
//   window_check static DUMP WINDOW.png          logo, title and description pixels are the dump's colours
//   window_check highlight LINE DUMP WINDOW.png  menu line LINE pulses, every other line is the base colour
//   window_check at-least LINE DUMP WINDOW.png   the pulsing line is LINE or below
//   window_check description DUMP WINDOW.png     the description area shows the dump's text
// The window shows the 320 x 200 screen scaled to 4:3; each screen pixel is read where the
// window's first column and row of it lie. Exit status 0 when the check holds, 1 when not.
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Layout.hpp"
#include "common/Png.hpp"
#include "data/BuiltInData.hpp"
#include "display/ScreenLayout.hpp"
#include "recorder/Recording.hpp"
#include "sdl/Canvas.hpp"

namespace {

constexpr int width = platform::screenWidth;
constexpr int height = platform::screenHeight;
constexpr int canvasHeight = sdl::canvasHeight;
constexpr int menuFirst = display::firstMenuDacEntry;
constexpr int menuLines = data::menuEntryCount;
constexpr int textColour = display::textDacEntry;
constexpr int descriptionFirstRow = display::descriptionAreaFirstRow;
constexpr int descriptionLastRow = display::descriptionAreaLastRow;

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};

struct Window {
    int w = 0, h = 0;
    std::vector<unsigned char> rgb;
    int x0 = 0, y0 = 0, cw = 0, ch = 0;   // where the screen lies in it

    bool load(const char* path) {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_file(&image, path)) return false;
        image.format = PNG_FORMAT_RGB;
        rgb.resize(PNG_IMAGE_SIZE(image));
        if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return false;
        w = static_cast<int>(image.width);
        h = static_cast<int>(image.height);
        const int scale = std::min(w / width, h / canvasHeight);
        cw = width * scale;
        ch = canvasHeight * scale;
        x0 = (w - cw) / 2;
        y0 = (h - ch) / 2;
        return scale > 0;
    }
    Rgb at(int x, int y) const {
        const int wx = x0 + (x * cw + width - 1) / width;
        const int wy = y0 + (y * ch + height - 1) / height;
        const unsigned char* p = &rgb[(static_cast<std::size_t>(wy) * w + wx) * 3];
        return {p[0], p[1], p[2]};
    }
};

struct Dump {
    std::vector<unsigned char> pixels, dac;
    bool load(const char* path) {
        std::ifstream in(path, std::ios::binary);
        std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in), {}};
        constexpr auto pixelBytes = static_cast<std::ptrdiff_t>(platform::visiblePixels);
        if (bytes.size() != platform::visiblePixels + recorder::dacDumpBytes) return false;
        pixels.assign(bytes.begin(), bytes.begin() + pixelBytes);
        dac.assign(bytes.begin() + pixelBytes, bytes.end());
        return true;
    }
    int index(int x, int y) const { return pixels[y * width + x]; }
    Rgb colour(int entry) const {
        auto eight = [](std::uint8_t component) { return int{common::dacTo8Bit(component)}; };
        return {eight(dac[entry * 3]), eight(dac[entry * 3 + 1]), eight(dac[entry * 3 + 2])};
    }
};

int staticPixelsMatch(const Window& window, const Dump& dump) {
    int wrong = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int index = dump.index(x, y);
            const bool fixed = (index >= artc::logoValueFirst && index <= artc::logoValueLast) || index == textColour;
            if (fixed && !(window.at(x, y) == dump.colour(index))) ++wrong;
        }
    }
    if (wrong) std::fprintf(stderr, "%d logo and text pixels differ\n", wrong);
    return wrong == 0 ? 0 : 1;
}

// The line whose pixels are not the base colour, or -1 when not exactly one is.
int pulsingLine(const Window& window, const Dump& dump) {
    const Rgb base = dump.colour(textColour);   // the menu base colour, never animated
    int pulsing = -1;
    for (int line = 0; line < menuLines; ++line) {
        int total = 0, plain = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                if (dump.index(x, y) != menuFirst + line) continue;
                ++total;
                if (window.at(x, y) == base) ++plain;
            }
        }
        if (total == 0) return -1;
        if (plain == total) continue;
        if (plain != 0 || pulsing != -1) return -1;
        pulsing = line;
    }
    return pulsing;
}

int descriptionMatches(const Window& window, const Dump& dump) {
    const Rgb text = dump.colour(textColour);
    int wrong = 0;
    for (int y = descriptionFirstRow; y <= descriptionLastRow; ++y) {
        for (int x = 0; x < width; ++x) {
            if ((dump.index(x, y) == textColour) != (window.at(x, y) == text)) ++wrong;
        }
    }
    if (wrong) std::fprintf(stderr, "%d description pixels differ\n", wrong);
    return wrong == 0 ? 0 : 1;
}

}   // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    const bool withLine = mode == "highlight" || mode == "at-least";
    const int first = withLine ? 3 : 2;
    Window window;
    Dump dump;
    if (argc != first + 2 || !dump.load(argv[first]) || !window.load(argv[first + 1])) {
        std::fprintf(stderr, "window_check: bad arguments or unreadable files\n");
        return 2;
    }
    if (mode == "static") return staticPixelsMatch(window, dump);
    if (mode == "description") return descriptionMatches(window, dump);
    const int line = withLine ? std::atoi(argv[2]) : -1;
    const int pulsing = pulsingLine(window, dump);
    if (mode == "highlight") return pulsing == line ? 0 : 1;
    if (mode == "at-least") return pulsing >= line ? 0 : 1;
    return 2;
}

// Writes the web page's icons from the show's own logo: its first letter, in the logo's colours
// on black, scaled up with sharp pixels to each icon size, a margin around it so that a launcher
// that rounds or masks the corners keeps the whole letter.
//   retrace-web-icons FOLDER   (writes FOLDER/icon-192.png and FOLDER/icon-512.png)
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "common/Png.hpp"
#include "data/BuiltInData.hpp"
#include "display/ScreenLayout.hpp"

namespace {

// The letter's square of the logo, in screen pixels.
constexpr int letterLeft = 7;
constexpr int letterTop = 0;
constexpr int letterSize = 48;
constexpr int iconSizes[] = {192, 512};
constexpr double marginShare = 0.1;   // of the icon's side, on each side

std::vector<std::uint8_t> icon(int size) {
    std::vector<std::uint8_t> rgb(std::size_t(size) * size * 3, 0);
    const int margin = static_cast<int>(size * marginShare);
    const int inner = size - 2 * margin;
    for (int y = 0; y < inner; ++y) {
        for (int x = 0; x < inner; ++x) {
            const int column = letterLeft + x * letterSize / inner;
            const int row = letterTop + y * letterSize / inner;
            const std::uint8_t pixel = data::logoImage[std::size_t(row) * platform::screenWidth + column];
            if (pixel < display::logoPaletteFirstEntry) continue;   // the logo's background
            const platform::Rgb6 colour = data::logoPalette[pixel - display::logoPaletteFirstEntry];
            std::uint8_t* out = &rgb[(std::size_t(y + margin) * size + x + margin) * 3];
            out[0] = common::dacTo8Bit(colour.red);
            out[1] = common::dacTo8Bit(colour.green);
            out[2] = common::dacTo8Bit(colour.blue);
        }
    }
    return rgb;
}

}   // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: retrace-web-icons FOLDER\n");
        return 2;
    }
    for (int size : iconSizes) {
        const std::string path = std::string(argv[1]) + "/icon-" + std::to_string(size) + ".png";
        const std::vector<std::uint8_t> png = common::encodePng(size, size, icon(size));
        std::ofstream file(path, std::ios::binary);
        file.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
        if (!file.flush()) {
            std::fprintf(stderr, "retrace-web-icons: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}

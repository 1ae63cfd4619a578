#include "web/WebMenu.hpp"

#include <cmath>

#include "data/BuiltInData.hpp"
#include "display/ScreenLayout.hpp"

namespace web {

namespace {

constexpr int lineHeight = data::glyphRows + 1;
constexpr int bandMargin = data::glyphColumns;   // a character cell either side of the longest line
constexpr std::uint8_t newLineCommand = 0xFF;
constexpr std::uint8_t firstColourCommand = 0x80;

}   // namespace

int menuLineAt(double x, double y) {
    const double left = display::menuFirstColumn - bandMargin;
    const double right = display::menuFirstColumn + data::longestMenuLine * data::glyphColumns + bandMargin;
    if (!(x >= left && x < right)) return -1;
    // The band of line k starts a row above its glyphs, so that the empty row ends it.
    const double band = std::floor((y - (display::menuFirstRow - 1)) / lineHeight);
    if (!(band >= 0 && band < data::menuEntryCount)) return -1;
    return static_cast<int>(band);
}

std::string menuTitle(int k) {
    std::string title;
    int line = 0;
    for (std::size_t i = data::textStreamDestinationBytes; i < data::menuText.size() && data::menuText[i] != 0; ++i) {
        const std::uint8_t command = data::menuText[i];
        if (command == newLineCommand) {
            ++line;
        } else if (command < firstColourCommand && line == k) {
            title.push_back(static_cast<char>(command));
        }
    }
    return title;
}

}   // namespace web

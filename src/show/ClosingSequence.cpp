// The way out: the chip falls silent, two bands close over the screen, a white line across the middle
// shrinks to a dot, the dot fades, and the text mode comes back with the sign-off.
#include "data/BuiltInData.hpp"
#include "music/Player.hpp"
#include "show/Show.hpp"

namespace show {

namespace {
constexpr std::uint8_t lineColour = 63;   // DAC 63 still holds the grey ramp's white
constexpr std::uint8_t black = 0;

constexpr int bandSteps = 8;
constexpr int bandRows = 12;
constexpr int bottomEdge = platform::screenHeight;     // the bottom band's line starts one band above it
constexpr int middleFirstRow = bandSteps * bandRows;   // the top line's last row, then what the bands left
constexpr int middleLastRow = middleFirstRow + 4 * bandRows - 1;
constexpr int lineRow = platform::screenHeight / 2;
constexpr int shrinkSteps = 13;   // the last four clear what is already black
constexpr int shrinkPixels = 18;
constexpr int centreColumn = platform::screenWidth / 2;
constexpr int fadeSteps = 31;
constexpr std::uint8_t fadeStride = 2;   // 62 down to 2: the dot never quite goes out
constexpr std::uint8_t exitCode = 0;

constexpr int lastRow = platform::screenHeight - 1;
constexpr int lastColumn = platform::screenWidth - 1;

// Fills rows top..bottom, columns left..right, clipped to the visible screen.
void fill(platform::FrameBuffer& screen, int top, int bottom, int left, int right, std::uint8_t value) {
    if (top < 0) top = 0;
    if (bottom > lastRow) bottom = lastRow;
    if (left < 0) left = 0;
    if (right > lastColumn) right = lastColumn;
    for (int row = top; row <= bottom; ++row) {
        for (int column = left; column <= right; ++column) screen.pixels[row * platform::screenWidth + column] = value;
    }
}

void fillRows(platform::FrameBuffer& screen, int top, int bottom, std::uint8_t value) {
    fill(screen, top, bottom, 0, lastColumn, value);
}
}   // namespace

void closingSequence(platform::Platform& platform) {
    music::silenceOpl(platform);   // the tune stops before the first pixel changes
    platform.enableInterrupts();
    platform::FrameBuffer& screen = platform.frameBuffer();

    for (int k = 0; k < bandSteps; ++k) {
        const int top = bandRows * k;
        fillRows(screen, top, top + bandRows - 1, black);
        fillRows(screen, top + bandRows, top + bandRows, lineColour);
        const int bottomLine = bottomEdge - bandRows * k;   // below the screen in the first step
        fillRows(screen, bottomLine, bottomLine, lineColour);
        fillRows(screen, bottomLine + 1, bottomLine + bandRows, black);
        platform.waitRetrace();
    }

    fillRows(screen, middleFirstRow, middleLastRow, black);
    fillRows(screen, lineRow, lineRow, lineColour);
    for (int j = 1; j <= shrinkSteps; ++j) {
        fill(screen, lineRow, lineRow, shrinkPixels * (j - 1), shrinkPixels * j - 1, black);
        fill(screen, lineRow, lineRow, platform::screenWidth - shrinkPixels * j,
             platform::screenWidth - 1 - shrinkPixels * (j - 1), black);
        platform.waitRetrace();
    }

    fillRows(screen, lineRow, lineRow, black);
    screen.pixels[lineRow * platform::screenWidth + centreColumn] = lineColour;
    for (int n = fadeSteps; n >= 1; --n) {
        platform.waitRetrace();
        const auto level = static_cast<std::uint8_t>(fadeStride * n);
        const platform::Rgb6 grey{level, level, level};
        platform.writeDac(lineColour, &grey, 1);
    }

    platform.setVideoMode(platform::videoModeText);
    platform.dosPrint(reinterpret_cast<const char*>(data::exitMessage.data()));
    platform.dosTerminate(exitCode);
}

}   // namespace show

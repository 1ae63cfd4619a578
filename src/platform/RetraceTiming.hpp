// The pace of VGA mode 13h as exact integers: a 25.175 MHz dot clock, 800 dots a line and 449
// lines a frame, one vertical retrace a frame. The retrace is the show's only clock; everything
// that places the show in real time derives from these figures.
#pragma once

#include <cstdint>

namespace platform {

constexpr std::uint64_t dotClockHz = 25'175'000;
constexpr std::uint64_t dotsPerLine = 800;
constexpr std::uint64_t linesPerFrame = 449;
constexpr std::uint64_t dotsPerRetrace = dotsPerLine * linesPerFrame;   // 359200

constexpr double retraceRateHz =
    static_cast<double>(dotClockHz) / static_cast<double>(dotsPerRetrace);   // about 70.086
constexpr double retraceSeconds = static_cast<double>(dotsPerRetrace) / static_cast<double>(dotClockHz);

}   // namespace platform

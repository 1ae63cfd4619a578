// The 4:3 shape that mode 13h filled on its monitor, measured in screen columns: the 200 rows
// span 240, each 1.2 times as tall as a pixel is wide. The window scales the screen to it.
#pragma once

#include "platform/Platform.hpp"

namespace sdl {

constexpr int canvasWidth = platform::screenWidth;
constexpr int canvasHeight = 240;

}   // namespace sdl

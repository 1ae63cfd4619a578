// The menu as the page's touch controls and media controls see it: which line a point of the
// screen falls on, and each line's title as text.
#pragma once

#include <string>

namespace web {

// The menu line (0..8) whose row band holds the screen point (x, y) in the show's 320 x 200
// pixels, or -1. A band is a line's glyph rows and the empty row under it, widened across the
// longest line so that a finger need not hit the letters.
int menuLineAt(double x, double y);

// Menu line k's title as the menu shows it ("" for a k outside the menu).
std::string menuTitle(int k);

}   // namespace web

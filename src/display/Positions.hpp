// Positions to pixels. Particle and sprite positions are single-precision; each step's sum is formed
// exactly in double, the pixel is that sum rounded to nearest with halfway values to the even integer,
// and the position is stored back in single precision, again rounded to nearest-even.
//
// All three roundings are done with integer and exact arithmetic, so they give the same result on every
// host whatever rounding mode the floating-point unit is in, and they never touch its settings.
#pragma once

#include <cstdint>

namespace display {

// The integer nearest to `value`, halfway values to the even one. Values beyond the screen's
// reach saturate, so a runaway position lands off-screen instead of overflowing.
int nearestPixel(double value);

// `value` rounded to single precision, to nearest with ties to even.
float toSingle(double value);

// numerator / divisor rounded once to single precision (to nearest, ties to even); divisor >= 1.
float singleQuotient(double numerator, std::uint16_t divisor);

}  // namespace display

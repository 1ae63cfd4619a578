// Positions to pixels. Particle and sprite positions are single-precision; each step's sum is formed
// exactly in double, the pixel is that sum rounded to nearest with halfway values to the even integer,
// and the position is stored back in single precision, again rounded to nearest-even.
//
// All three roundings are done with integer and exact arithmetic, so they give the same result on every
// host whatever rounding mode the floating-point unit is in, and they never touch its settings.
#pragma once

#include <bit>
#include <cstdint>

namespace display {

// The integer nearest to `value`, halfway values to the even one. Values beyond the screen's
// reach saturate, so a runaway position lands off-screen instead of overflowing. Inline: the
// particles call it twice per star and frame.
inline int nearestPixel(double value) {
    constexpr double pixelLimit = 1 << 30;   // far beyond any offset, well inside int
    // One comparison for the range: a square below 2^60 rounds below it exactly when |value| < 2^30
    // (the largest double below 2^30 squares to 2^60 - 2^8 and a bit), and NaN fails it too.
    if (!(value * value < pixelLimit * pixelLimit))
        return value > 0 ? static_cast<int>(pixelLimit) : -static_cast<int>(pixelLimit);
    int whole = static_cast<int>(value);                          // towards zero, whatever the FPU mode
    if (static_cast<double>(whole) > value) --whole;              // now the floor
    const double fraction = value - static_cast<double>(whole);   // exact
    // One comparison for the lower half, the usual case; a second only from one half up.
    if (fraction >= 0.5 && (fraction != 0.5 || (whole & 1) != 0)) ++whole;
    return whole;
}

// The single-precision rounding, inline for the same reason.
namespace rounding {
constexpr int doubleFractionBits = 52;
constexpr int singleFractionBits = 23;
constexpr int droppedBits = doubleFractionBits - singleFractionBits;   // 29
// The double is taken as two 32-bit words, which a 32-bit processor handles in single instructions:
// the high word holds the sign, the exponent and the top 20 fraction bits.
constexpr int wordBits = 32;
constexpr int highFractionBits = doubleFractionBits - wordBits;   // 20
constexpr std::uint32_t highFractionMask = (std::uint32_t{1} << highFractionBits) - 1;
constexpr std::uint32_t exponentMask = 0x7FF;
static_assert(droppedBits < wordBits, "the dropped bits lie in the low word");
constexpr std::uint32_t droppedMask = (std::uint32_t{1} << droppedBits) - 1;
constexpr std::uint32_t droppedHalf = std::uint32_t{1} << (droppedBits - 1);
constexpr int doubleBias = 1023;
constexpr int singleBias = 127;
constexpr int singleMaxExponent = 255;

// Rounds a double to single precision. `excess` is the sign of (true value - value) when `value`
// is itself a rounded quotient; it only decides a tie, the one case where it matters.
inline float roundToSingle(double value, int excess) {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    const auto high = static_cast<std::uint32_t>(bits >> wordBits);
    const auto low = static_cast<std::uint32_t>(bits);
    const bool negative = (high >> (wordBits - 1)) != 0;
    const int exponent = static_cast<int>((high >> highFractionBits) & exponentMask) - doubleBias + singleBias;
    if (exponent <= 0 || exponent >= singleMaxExponent) {
        // Zero converts exactly; subnormal or overflowing singles never arise from screen positions.
        return static_cast<float>(value);
    }
    std::uint32_t kept = (high & highFractionMask) << (singleFractionBits - highFractionBits) | low >> droppedBits;
    const std::uint32_t dropped = low & droppedMask;
    const int outward = negative ? -excess : excess;   // does the true value lie further from zero?
    if (dropped > droppedHalf || (dropped == droppedHalf && (outward > 0 || (outward == 0 && (kept & 1) != 0)))) {
        ++kept;   // a carry out of the fraction moves into the exponent, as it should
    }
    const std::uint32_t single = (std::uint32_t{negative} << (wordBits - 1)) +
                                 (static_cast<std::uint32_t>(exponent) << singleFractionBits) + kept;
    return std::bit_cast<float>(single);
}
}   // namespace rounding

// `value` rounded to single precision, to nearest with ties to even.
inline float toSingle(double value) {
    // A value a single holds exactly converts to itself in every rounding mode: most star positions.
    const float direct = static_cast<float>(value);
    if (static_cast<double>(direct) == value) return direct;
    return rounding::roundToSingle(value, 0);
}

// numerator / divisor rounded once to single precision (to nearest, ties to even); divisor >= 1.
float singleQuotient(double numerator, std::uint16_t divisor);

}   // namespace display

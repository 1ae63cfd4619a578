#include "display/Positions.hpp"

namespace display {

float singleQuotient(double numerator, std::uint16_t divisor) {
    const double d = divisor;
    const double quotient = numerator / d;
    // At a tie the quotient has at most 25 significant bits, so quotient * d is exact and the
    // residual's sign says on which side of the tie the true quotient lies.
    const double residual = numerator - quotient * d;
    return rounding::roundToSingle(quotient, residual > 0 ? 1 : (residual < 0 ? -1 : 0));
}

}   // namespace display

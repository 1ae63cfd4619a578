#include "NoteTimes.hpp"

#include <cmath>

namespace review {
namespace {

constexpr long renderingLeadTicks = 1;   // ticks a rendering plays before the module's first

}   // namespace

double renderedSeconds(long tick) { return tickSeconds(tick + renderingLeadTicks); }

long moduleTickAt(double seconds) {
    return static_cast<long>(std::floor(seconds * tunec::ticksPerSecond)) - renderingLeadTicks;
}

}   // namespace review

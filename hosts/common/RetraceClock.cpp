/*
 * Builds the pace string from the platform's timing constants, so the text follows them if they
 * change.
 */
#include "common/RetraceClock.hpp"

#include "cli/OptionTable.hpp"

namespace common {

std::string retracePaceText() {
    constexpr double hzPerMhz = 1'000'000;
    return cli::decimals(static_cast<double>(platform::dotClockHz) / hzPerMhz, 3) + " MHz / (" +
           std::to_string(platform::dotsPerLine) + " x " + std::to_string(platform::linesPerFrame) + ")";
}

}   // namespace common

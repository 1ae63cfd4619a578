// The PC keyboard's behaviour beyond its table (platform/KeyTable.hpp).
#pragma once

#include <chrono>

namespace common {

// A PC keyboard's default typematic: first repeat after 500 ms, then about 10.9 a second.
constexpr std::chrono::microseconds typematicDelay{500'000};
constexpr std::chrono::microseconds typematicPeriod{91'743};

}  // namespace common

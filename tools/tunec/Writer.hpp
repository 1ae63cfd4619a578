// Turns a parsed Tune into the bytes of a version 1 module ("RAD by REALiTY!!", version 10h).
#pragma once

#include <cstdint>
#include <vector>

#include "Tune.hpp"

namespace tunec {

std::vector<std::uint8_t> writeModule(const Tune& tune);

}   // namespace tunec

// DOSBox's raw OPL captures, versions 0.1 and 2.0: register writes and millisecond delays.
// Writes to the second bank (the second chip of a dual OPL2, the upper half of an OPL3) are
// refused unless they write 0, which leaves that half silent.
#pragma once

#include <optional>

#include "play/logs/RegisterLog.hpp"

namespace logs {

constexpr std::uint64_t droUnitsPerSecond = 1000;

bool looksLikeDro(Bytes bytes);
std::optional<LogFault> readDro(Bytes bytes, RegisterLog& log);

}   // namespace logs

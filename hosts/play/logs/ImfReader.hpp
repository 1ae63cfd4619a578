// IMF files of early-1990s PC games, types 0 and 1: four-byte commands of register, value and a
// 16-bit delay in ticks of a rate that the file does not record (560 Hz or 700 Hz, by game).
#pragma once

#include <optional>

#include "play/logs/RegisterLog.hpp"

namespace logs {

constexpr std::uint32_t imfDefaultRateHz = 560;

// Whether the bytes can be an IMF file: whole commands, each writing a register the chip has,
// and a note started.
// The format has no signature, so this is asked only of files that are nothing else.
bool looksLikeImf(Bytes bytes);

std::optional<LogFault> readImf(Bytes bytes, std::uint32_t rateHz, RegisterLog& log);

}   // namespace logs

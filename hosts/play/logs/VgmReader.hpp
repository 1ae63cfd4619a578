// VGM and VGZ logs of one YM3812 or one YM3526, versions 1.00 to 1.71: the writes, the waits
// between them on the format's 44,100 Hz timebase, the chip's clock, the loop and the GD3 tag. A
// log that names any other chip or two of them is refused, as is anything malformed.
#pragma once

#include <optional>

#include "play/logs/RegisterLog.hpp"

namespace logs {

constexpr std::uint64_t vgmUnitsPerSecond = 44'100;

// Whether the bytes begin as a VGM file or a gzip stream (a VGZ) does.
bool looksLikeVgm(Bytes bytes);

// Reads a VGM file, or a VGZ (unpacked first); the fault, if refused.
std::optional<LogFault> readVgm(Bytes bytes, RegisterLog& log);

}   // namespace logs

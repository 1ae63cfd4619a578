// Which register log a file holds, told by its content, and reading it.
#pragma once

#include <optional>
#include <string>

#include "play/logs/RegisterLog.hpp"

namespace logs {

enum class LogKind { none, vgm, dro, imf };

// The kind of log the bytes hold; none for a RAD module or anything else. IMF files have no
// signature: one is taken for what it is when named *.imf or *.wlf, when a rate is given for it,
// or when its bytes can be nothing else.
LogKind logKindOf(Bytes bytes, const std::string& name, bool imfRateGiven);

std::optional<LogFault> readLog(LogKind kind, Bytes bytes, std::uint32_t imfRateHz, RegisterLog& log);

}   // namespace logs

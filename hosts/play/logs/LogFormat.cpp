/*
 * Decides which reader a file belongs to and calls it. Signatures are tried first, and the weaker
 * signs of an IMF file come last.
 */
#include "play/logs/LogFormat.hpp"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "play/logs/DroReader.hpp"
#include "play/logs/ImfReader.hpp"
#include "play/logs/VgmReader.hpp"

namespace logs {

namespace {

bool endsWith(const std::string& name, const char* suffix) {
    const std::size_t length = std::strlen(suffix);
    if (name.size() < length) return false;
    // Lowers the case of the name alone, so the suffix must be given in lower case: "SONG.IMF"
    // matches ".imf".
    return std::equal(name.end() - static_cast<std::ptrdiff_t>(length), name.end(), suffix,
                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

}   // namespace

LogKind logKindOf(Bytes bytes, const std::string& name, bool imfRateGiven) {
    // Tested first, so that a RAD module is not taken for an IMF file even when a rate is given.
    if (bytes.size() >= 4 && std::memcmp(bytes.data(), "RAD ", 4) == 0) return LogKind::none;
    if (looksLikeVgm(bytes)) return LogKind::vgm;
    if (looksLikeDro(bytes)) return LogKind::dro;
    if (imfRateGiven || endsWith(name, ".imf") || endsWith(name, ".wlf") || looksLikeImf(bytes)) return LogKind::imf;
    return LogKind::none;
}

std::optional<LogFault> readLog(LogKind kind, Bytes bytes, std::uint32_t imfRateHz, RegisterLog& log) {
    switch (kind) {
    case LogKind::vgm: return readVgm(bytes, log);
    case LogKind::dro: return readDro(bytes, log);
    case LogKind::imf: return readImf(bytes, imfRateHz, log);
    case LogKind::none: break;
    }
    // Reached for a kind of none, which leaves the log untouched.
    return LogFault{0, "not a register log"};
}

}   // namespace logs

// A register log as the readers give it: OPL2 register writes stamped with the time at which
// the log says they were made, in the log's own unit, with what the log says about itself. It
// is a timed stream and nothing more: no player reads it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "oplregs/RegisterMap.hpp"

namespace logs {

struct LogWrite {
    std::uint64_t time = 0;   // in the log's units since its start
    std::uint8_t reg = 0;
    std::uint8_t value = 0;
};

struct LogTag {
    std::string title;
    std::string game;
    std::string system;
    std::string author;
    std::string date;
    std::string notes;
};

// The AdLib's crystal, which most logs were made at.
constexpr std::uint64_t adlibClockHz = oplregs::cardClockHz;

struct RegisterLog {
    std::string format;                         // "VGM 1.51", "DRO 2.0", "IMF type 1", ...
    std::uint64_t chipClockHz = adlibClockHz;   // the chip's clock: its samples come at a 72nd of it
    std::uint64_t unitsPerSecond = 0;           // of the stamps: 44100 for VGM, 1000 for DRO, the IMF rate
    std::vector<LogWrite> writes;               // in the order of the log, stamps never decreasing
    std::uint64_t endTime = 0;                  // where one play through the log ends
    // The part that repeats: from write loopWrite on (writes.size() if it holds none), beginning
    // at loopTime and ending at endTime.
    std::optional<std::size_t> loopWrite;
    std::uint64_t loopTime = 0;
    LogTag tag;
    std::vector<std::pair<std::string, std::string>> facts;   // for --info, "name: value" each
};

// Why a log was refused: what, and the byte offset in the file (in the unpacked data of a
// compressed one) where it was found.
struct LogFault {
    std::size_t offset = 0;
    std::string what;
};

// "offset 0x1C: what".
std::string describeFault(const LogFault& fault);

using Bytes = std::span<const std::uint8_t>;

// Little-endian fields, read only where the bytes hold them.
inline bool holds(Bytes bytes, std::size_t at, std::size_t count) {
    return at <= bytes.size() && count <= bytes.size() - at;
}
inline std::uint32_t read16(Bytes bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at] | bytes[at + 1] << 8);
}
inline std::uint32_t read32(Bytes bytes, std::size_t at) { return read16(bytes, at) | read16(bytes, at + 2) << 16; }

// A stamp count that a log's 32-bit length fields can no longer hold.
constexpr std::uint64_t longestLogTime = 0xFFFFFFFF;

}   // namespace logs

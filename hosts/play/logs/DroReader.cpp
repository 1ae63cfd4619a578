/*
 * Turns a capture of either version into timed register writes for one OPL2. readDro checks the
 * signature, version and hardware type, then hands the data to readNew or readOld, which decode
 * their own command layouts. Both report delays and writes to one Reading, which keeps the clock
 * and decides what happens to second-bank writes. A fault carries the byte offset at which reading
 * stopped and ends the reading at once.
 */
#include "play/logs/DroReader.hpp"

#include <cstdio>
#include <cstring>

namespace logs {

namespace {

constexpr char signature[] = "DBRAWOPL";
constexpr std::size_t signatureBytes = 8;
constexpr std::size_t versionBytes = 4;
// The old header ends right after a one-byte hardware type at 0x14, or after a four-byte one when
// padded. The new one ends where its register table begins.
constexpr std::size_t oldHeaderBytes = 0x15, oldPaddedHeaderBytes = 0x18, newHeaderBytes = 0x1A;
// A command's top bit picks the bank, which leaves seven bits to index the table, hence 128
// entries at most.
constexpr std::size_t largestCodemap = 128;
constexpr std::uint8_t secondBankBit = 0x80;

// Version 0.1's control bytes.
constexpr std::uint8_t oldDelayShort = 0x00, oldDelayLong = 0x01, oldLowBank = 0x02, oldHighBank = 0x03,
                       oldEscape = 0x04;

std::string hex(std::uint64_t value) {
    // Room for the 16 digits of a 64-bit value and the closing zero.
    char text[24];
    std::snprintf(text, sizeof text, "%02llX", static_cast<unsigned long long>(value));
    return text;
}

// The state that both decoders share. Writes go straight into the log, so after a fault it still
// holds those read before it.
struct Reading {
    RegisterLog& log;
    const char* secondBank;   // what the second bank is, for the refusal
    std::uint64_t time = 0;
    // DOSBox opens a capture with every register it holds, both banks, before the first delay;
    // an OPL2 program's capture has there what DOSBox's cache of the second bank started with.
    bool opening = true;
    std::uint64_t openingSecondBank = 0;

    std::optional<LogFault> delay(std::size_t at, std::uint64_t milliseconds) {
        // The first delay ends the opening dump for good, even one of a single millisecond.
        opening = false;
        time += milliseconds;
        // Tested after each addition. One command adds at most 65536, so the 64-bit sum is caught
        // long before it could wrap.
        if (time > longestLogTime) return LogFault{at, "the delays pass the format's 32-bit length in milliseconds"};
        return std::nullopt;
    }
    // First-bank writes are logged at the current time. Second-bank writes are counted and dropped
    // during the opening dump, whatever their value; later a zero is dropped uncounted and
    // anything else is a fault.
    std::optional<LogFault> write(std::size_t at, bool high, std::uint8_t reg, std::uint8_t value) {
        if (!high) {
            log.writes.push_back({time, reg, value});
        } else if (opening) {
            ++openingSecondBank;
        } else if (value != 0) {
            return LogFault{at, "writes " + hex(value) + " to register 1" + hex(reg) + ", the second bank of this " +
                                    secondBank + " capture: plays one OPL2 alone"};
        }
        return std::nullopt;
    }
};

const char* hardwareName(bool oldVersion, std::uint8_t type) {
    // The two versions number these types the other way round: 1 is OPL3 in version 0.1 and dual
    // OPL2 in 2.0.
    const std::uint8_t opl3 = oldVersion ? 1 : 2, dual = oldVersion ? 2 : 1;
    if (type == 0) return "OPL2";
    if (type == opl3) return "OPL3";
    if (type == dual) return "dual OPL2";
    return nullptr;
}

std::optional<LogFault> readNew(Bytes bytes, Reading& reading) {
    if (bytes.size() < newHeaderBytes) {
        return LogFault{bytes.size(), "truncated header: " + std::to_string(bytes.size()) + " of its " +
                                          std::to_string(newHeaderBytes) + " bytes"};
    }
    if (bytes[0x15] != 0)
        return LogFault{0x15, "data format " + std::to_string(bytes[0x15]) + ": reads format 0 alone"};
    if (bytes[0x16] != 0)
        return LogFault{0x16, "compression " + std::to_string(bytes[0x16]) + ": reads uncompressed data alone"};
    const std::uint8_t shortDelay = bytes[0x17], longDelay = bytes[0x18];
    const std::size_t codemapLength = bytes[0x19];
    if (codemapLength > largestCodemap) {
        return LogFault{0x19, "a register table of " + std::to_string(codemapLength) + " entries: at most 128"};
    }
    const std::size_t data = newHeaderBytes + codemapLength;
    if (data > bytes.size()) return LogFault{bytes.size(), "the register table runs past the end of the file"};
    const std::uint64_t pairs = read32(bytes, 0x0C);
    // Dividing the bytes that are left, rather than doubling the count, compares in whole pairs,
    // so an odd byte at the end is not counted. The loop below relies on this test to stay within
    // the file.
    if (pairs > (bytes.size() - data) / 2) {
        return LogFault{0x0C, std::to_string(pairs) + " pairs of data, and the file holds " +
                                  std::to_string((bytes.size() - data) / 2)};
    }
    const Bytes codemap = bytes.subspan(newHeaderBytes, codemapLength);
    for (std::size_t at = data; at < data + 2 * pairs; at += 2) {
        const std::uint8_t code = bytes[at], value = bytes[at + 1];
        std::optional<LogFault> fault;
        // The delay codes come from the header and are tested before the table, so a code that is
        // also a valid table index still means a delay.
        if (code == shortDelay) {
            // Delays are stored less one: 0 waits 1 ms, and 255 waits 256 ms.
            fault = reading.delay(at, value + 1u);
        } else if (code == longDelay) {
            // The long delay counts in steps of 256 ms, so a value of 3 waits 1024 ms.
            fault = reading.delay(at, (value + 1u) << 8);
        } else if ((code & ~secondBankBit) >= codemapLength) {
            return LogFault{at, "command " + hex(code) + " is not in the register table of " +
                                    std::to_string(codemapLength) + " entries"};
        } else {
            // Code 85h, for example, takes table entry 5 and writes to the second bank.
            fault = reading.write(at, (code & secondBankBit) != 0, codemap[code & ~secondBankBit], value);
        }
        if (fault) return fault;
    }
    return std::nullopt;
}

std::optional<LogFault> readOld(Bytes bytes, Reading& reading) {
    if (bytes.size() < oldHeaderBytes) {
        return LogFault{bytes.size(), "truncated header: " + std::to_string(bytes.size()) + " of its " +
                                          std::to_string(oldHeaderBytes) + " bytes"};
    }
    // The hardware type was a byte in early captures and four bytes later: three zero bytes after
    // it are its rest, anything else is already data.
    std::size_t data = oldHeaderBytes;
    if (bytes.size() >= oldPaddedHeaderBytes && bytes[0x15] == 0 && bytes[0x16] == 0 && bytes[0x17] == 0) {
        data = oldPaddedHeaderBytes;
    }
    const std::uint64_t length = read32(bytes, 0x10);
    // Both choices of data lie within the file by now, so the subtraction cannot wrap.
    if (length > bytes.size() - data) {
        return LogFault{
            0x10, std::to_string(length) + " bytes of data, and the file holds " + std::to_string(bytes.size() - data)};
    }
    const std::size_t end = data + static_cast<std::size_t>(length);
    // The bank holds from one switch to the next, and data starts in the first bank.
    bool high = false;
    for (std::size_t at = data; at < end;) {
        const std::uint8_t code = bytes[at];
        const bool bankSwitch = code == oldLowBank || code == oldHighBank;
        // Switches are one byte, escapes and long delays three, and short delays and plain writes
        // two. The size is checked before any operand is read.
        const std::size_t size = bankSwitch ? 1 : code == oldEscape || code == oldDelayLong ? 3 : 2;
        if (size > end - at) return LogFault{at, "command " + hex(code) + " runs past the end of the data"};
        std::optional<LogFault> fault;
        if (code == oldDelayShort) {
            fault = reading.delay(at, bytes[at + 1] + 1u);
        } else if (code == oldDelayLong) {
            fault = reading.delay(at, read16(bytes, at + 1) + 1u);
        } else if (bankSwitch) {
            high = code == oldHighBank;
        } else if (code == oldEscape) {
            // Registers 00h to 04h share their numbers with the control bytes, so they are written
            // through the escape: 04 01 20 puts 20h in register 01h.
            fault = reading.write(at, high, bytes[at + 1], bytes[at + 2]);
        } else {
            fault = reading.write(at, high, code, bytes[at + 1]);
        }
        if (fault) return fault;
        at += size;
    }
    return std::nullopt;
}

}   // namespace

bool looksLikeDro(Bytes bytes) {
    return bytes.size() >= signatureBytes && std::memcmp(bytes.data(), signature, signatureBytes) == 0;
}

std::optional<LogFault> readDro(Bytes bytes, RegisterLog& log) {
    // Twelve bytes cover the signature and both version words read below.
    if (bytes.size() < signatureBytes + versionBytes) {
        return LogFault{bytes.size(), "truncated header: " + std::to_string(bytes.size()) + " bytes"};
    }
    if (!looksLikeDro(bytes)) return LogFault{0, "not a DRO file (no \"DBRAWOPL\" signature)"};
    const std::uint32_t first = read16(bytes, 8), second = read16(bytes, 10);
    // Version 2.0 is the words 2, 0; version 0.1 put its words the other way round, and some of
    // its captures have rubbish in the first.
    const bool newVersion = first == 2 && second == 0;
    if (!newVersion && second != 1) {
        return LogFault{8, "version words " + std::to_string(first) + ", " + std::to_string(second) +
                               ": reads versions 0.1 and 2.0"};
    }
    const std::size_t typeAt = 0x14;
    // The type byte at 0x14 needs a file of at least 21 bytes; the decoders check the rest of
    // their headers themselves.
    if (bytes.size() <= typeAt)
        return LogFault{bytes.size(), "truncated header: " + std::to_string(bytes.size()) + " bytes"};
    const char* hardware = hardwareName(!newVersion, bytes[typeAt]);
    if (hardware == nullptr)
        return LogFault{typeAt,
                        "hardware type " + std::to_string(bytes[typeAt]) + " is none of OPL2, OPL3 and dual OPL2"};
    Reading reading{log, hardware};
    if (auto fault = newVersion ? readNew(bytes, reading) : readOld(bytes, reading)) return fault;
    log.format = newVersion ? "DRO 2.0" : "DRO 0.1";
    log.unitsPerSecond = droUnitsPerSecond;
    // Taken from the clock and not from the last write, so closing delays count towards the
    // length.
    log.endTime = reading.time;
    const bool opl2 = std::strcmp(hardware, "OPL2") == 0;
    log.facts.push_back({"hardware", std::string(hardware) + (opl2 ? "" : " (its first bank played as one OPL2)")});
    if (reading.openingSecondBank != 0) {
        log.facts.push_back({"second_bank_writes",
                             std::to_string(reading.openingSecondBank) + " in the opening register dump, left out"});
    }
    return std::nullopt;
}

}   // namespace logs

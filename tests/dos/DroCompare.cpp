// dro_compare CAPTURE.dro OPL.LOG: DOSBox's raw OPL capture against a register log of
// retrace-record, write for write. The log is first reduced as DOSBox's capture reduces what it
// sees: nothing until the first key-on, then a snapshot of every non-zero register it keeps (but
// the key-on registers), then only writes that change a register it keeps. DOSBox's register
// cache starts uninitialised, so the snapshot's registers the show never wrote are taken as given.
// Prints "same N" (exit 0), or "differ I R" (exit 1): the first differing write I and the retrace
// at which the capture's write I happened, estimated from its millisecond stamps.
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "platform/RetraceTiming.hpp"

namespace {

struct Write {
    std::uint8_t reg = 0;
    std::uint8_t value = 0;
    std::uint64_t time = 0;   // capture: milliseconds; log: retraces
    bool optional = false;    // the capture kept it only if it differed from a value nobody knows
};

constexpr std::size_t headerBytes = 26;
constexpr std::uint8_t firstKeyOn = 0xB0, lastKeyOn = 0xB8, keyOnBit = 0x20;
constexpr std::uint8_t rhythm = 0xBD, rhythmEnable = 0x20, rhythmKeys = 0x3F;
constexpr std::uint8_t secondChipBit = 0x80;

// The registers DOSBox's capture keeps: the global ones, the operators' five groups, the channels'.
std::array<bool, 256> keptRegisters() {
    std::array<bool, 256> kept{};
    for (int reg : {0x01, 0x04, 0x05, 0x08, 0xBD}) kept[reg] = true;
    for (int i = 0; i < 24; ++i) {
        if ((i & 7) >= 6) continue;
        for (int group : {0x20, 0x40, 0x60, 0x80, 0xE0}) kept[group + i] = true;
    }
    for (int channel = 0; channel < 9; ++channel) {
        for (int group : {0xA0, 0xB0, 0xC0}) kept[group + channel] = true;
    }
    return kept;
}

bool startsCapture(const Write& write) {
    if (write.reg >= firstKeyOn && write.reg <= lastKeyOn) return (write.value & keyOnBit) != 0;
    return write.reg == rhythm && (write.value & rhythmKeys) > rhythmEnable;
}

struct Capture {
    std::vector<Write> snapshot;   // the register cache as the capture began, second chip left out
    std::vector<Write> writes;     // from the write that began it on
};

// The snapshot lists registers in ascending order and never a key-on register; the write that
// began the capture follows it.
bool readCapture(const char* path, Capture& capture) {
    std::ifstream file(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (bytes.size() < headerBytes || std::string(bytes.begin(), bytes.begin() + 8) != "DBRAWOPL" || bytes[8] != 2) {
        std::fprintf(stderr, "dro_compare: %s is not a DRO version 2 capture\n", path);
        return false;
    }
    const std::uint8_t shortDelay = bytes[23], longDelay = bytes[24], tableSize = bytes[25];
    if (bytes.size() < headerBytes + tableSize) return false;
    const std::uint8_t* table = bytes.data() + headerBytes;
    std::uint64_t time = 0;
    bool inSnapshot = true;
    for (std::size_t i = headerBytes + tableSize; i + 1 < bytes.size(); i += 2) {
        const std::uint8_t code = bytes[i], value = bytes[i + 1];
        if (code == shortDelay || code == longDelay) {
            time += code == shortDelay ? value + 1u : (value + 1u) << 8;
            inSnapshot = false;
            continue;
        }
        const bool secondChip = (code & secondChipBit) != 0;
        if ((code & ~secondChipBit) >= tableSize) {
            std::fprintf(stderr, "dro_compare: %s names an unknown register\n", path);
            return false;
        }
        const Write write{table[code & ~secondChipBit], value, time};
        if (inSnapshot) {
            const bool keyOn = write.reg >= firstKeyOn && write.reg <= lastKeyOn;
            const bool ascending = capture.snapshot.empty() || write.reg > capture.snapshot.back().reg;
            if (secondChip) continue;
            if (!keyOn && ascending) {
                capture.snapshot.push_back(write);
                continue;
            }
            inSnapshot = false;
        }
        if (secondChip) {
            std::fprintf(stderr, "dro_compare: %s writes a second chip\n", path);
            return false;
        }
        capture.writes.push_back(write);
    }
    return true;
}

bool readLog(const char* path, std::vector<Write>& writes) {
    std::ifstream file(path);
    if (!file) {
        std::fprintf(stderr, "dro_compare: cannot read %s\n", path);
        return false;
    }
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream fields(line);
        std::uint64_t retrace = 0;
        unsigned reg = 0, value = 0;
        if (!(fields >> std::dec >> retrace >> std::hex >> reg >> value) || reg > 0xFF || value > 0xFF) {
            std::fprintf(stderr, "dro_compare: %s: bad line \"%s\"\n", path, line.c_str());
            return false;
        }
        writes.push_back({static_cast<std::uint8_t>(reg), static_cast<std::uint8_t>(value), retrace});
    }
    return true;
}

// The log as the capture would have kept it. Registers the log never wrote before the capture
// began hold whatever DOSBox's cache held: the snapshot says what, but for the key-on registers it
// leaves out, whose first write is optional. Registers the log wrote must appear in the snapshot
// exactly when non-zero.
bool reduceLog(const std::vector<Write>& log, const Capture& capture, std::vector<Write>& reduced) {
    static const std::array<bool, 256> kept = keptRegisters();
    std::array<std::uint8_t, 256> registers{};
    std::array<bool, 256> written{};
    std::array<bool, 256> unknown{};
    std::size_t i = 0;
    for (; i < log.size() && !startsCapture(log[i]); ++i) {
        registers[log[i].reg] = log[i].value;
        written[log[i].reg] = true;
    }
    std::array<std::uint8_t, 256> snapshot{};
    for (const Write& write : capture.snapshot) snapshot[write.reg] = write.value;
    for (int reg = 0; reg < 256; ++reg) {
        if (!kept[reg]) continue;
        if (reg >= firstKeyOn && reg <= lastKeyOn) {
            unknown[reg] = !written[reg];
            continue;
        }
        if (!written[reg]) {
            registers[reg] = snapshot[reg];
        } else if (snapshot[reg] != registers[reg]) {
            std::fprintf(stderr, "dro_compare: register %02X was %02X as the capture began, the log says %02X\n", reg,
                         snapshot[reg], registers[reg]);
            return false;
        }
    }
    for (std::size_t k = i; k < log.size(); ++k) {
        Write write = log[k];
        write.optional = unknown[write.reg];
        if (k == i || (kept[write.reg] && (write.optional || registers[write.reg] != write.value)))
            reduced.push_back(write);
        registers[write.reg] = write.value;
        unknown[write.reg] = false;
    }
    return true;
}

}   // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: dro_compare CAPTURE.dro OPL.LOG\n");
        return 2;
    }
    Capture dro;
    std::vector<Write> log, reduced;
    if (!readCapture(argv[1], dro) || !readLog(argv[2], log)) return 2;
    if (!reduceLog(log, dro, reduced)) return 1;
    const std::vector<Write>& capture = dro.writes;
    std::size_t i = 0;
    const Write* lastMatch = nullptr;
    bool differs = false;
    for (const Write& write : reduced) {
        if (i < capture.size() && capture[i].reg == write.reg && capture[i].value == write.value) {
            ++i;
            lastMatch = &write;
        } else if (!write.optional) {
            differs = true;
            break;
        }
    }
    if (!differs && i == capture.size()) {
        std::printf("same %zu\n", i);
        return 0;
    }
    // Where the capture's write i fell on the show's clock: the last matching write's retrace plus
    // the milliseconds the capture counted since.
    std::uint64_t estimate = 0;
    if (lastMatch && i < capture.size()) {
        const double milliseconds = static_cast<double>(capture[i].time - capture[i - 1].time);
        estimate =
            lastMatch->time + static_cast<std::uint64_t>(std::lround(milliseconds * platform::retraceRateHz / 1000.0));
    }
    std::printf("differ %zu %llu\n", i, static_cast<unsigned long long>(estimate));
    std::fprintf(stderr, "dro_compare: capture write %zu of %zu differs from the log\n", i, capture.size());
    return 1;
}

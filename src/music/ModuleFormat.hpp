// The RAD version 1 layout as the player reads it, and checked access to a module image.
// Every byte the player takes from a module comes through these reads, so nothing outside the
// image is touched whatever the module holds. Freestanding: no heap, no library beyond <array>.
#pragma once

#include <array>
#include <cstdint>

#include "music/PlayerState.hpp"

namespace music {

// 16-bit offsets reach no further, whatever size the image claims.
constexpr std::uint32_t moduleAddressLimit = 0x10000;

constexpr std::array<std::uint8_t, 4> moduleSignature{0x52, 0x41, 0x44, 0x20};   // "RAD "; bytes 4..15 are not tested
constexpr std::uint32_t versionOffset = 16;
constexpr std::uint8_t moduleVersion = 0x10;
constexpr std::uint32_t flagsOffset = 17;
constexpr std::uint32_t headerBytes = 18;
constexpr std::uint8_t speedMask = 0x1F;
constexpr std::uint8_t descriptionFlag = 0x80;
// The description's text, from headerBytes on: 01h ends a line, 02h..1Fh stand for that many
// spaces, 00h ends the text.
constexpr std::uint8_t descriptionLineEnd = 0x01;
constexpr std::uint8_t descriptionLastSpaceRun = 0x1F;
constexpr std::uint8_t descriptionEnd = 0x00;
constexpr std::uint32_t instrumentBytes = 11;
constexpr std::uint8_t jumpMarkerFlag = 0x80;
constexpr std::uint8_t orderValueMask = 0x7F;
constexpr int patternCount = 32;
constexpr std::uint32_t patternTableBytes = 2 * patternCount;
constexpr std::uint8_t linesPerPattern = 64;
constexpr std::uint8_t lastLineFlag = 0x80;
constexpr std::uint8_t lineNumberMask = 0x7F;
constexpr std::uint8_t lastEntryFlag = 0x80;
constexpr std::uint8_t channelNumberMask = 0x7F;
constexpr std::uint8_t effectMask = 0x0F;
constexpr std::uint8_t noteMask = 0x0F;   // the note byte: the note, 1..12 for C#..C, 15 a key-off
constexpr std::uint8_t keyOffNote = 15;
constexpr std::uint8_t octaveShift = 4;   // the octave in bits 4..6
constexpr std::uint8_t octaveMask = 0x07;
constexpr std::uint8_t instrumentHighBit = 0x80;   // in the note byte: bit 4 of the instrument number
constexpr std::uint8_t instrumentShift = 4;        // bits 0..3 of the instrument number, in the high nibble

constexpr std::uint32_t readableSize(const RadModule& module) {
    if (module.bytes == nullptr) return 0;
    return module.size < moduleAddressLimit ? module.size : moduleAddressLimit;
}

constexpr bool fits(const RadModule& module, std::uint32_t offset, std::uint32_t count) {
    const std::uint32_t size = readableSize(module);
    return offset <= size && count <= size - offset;
}

constexpr bool readByte(const RadModule& module, std::uint32_t offset, std::uint8_t& value) {
    if (!fits(module, offset, 1)) return false;
    value = module.bytes[offset];
    return true;
}

constexpr bool readWord(const RadModule& module, std::uint32_t offset, std::uint16_t& value) {
    if (!fits(module, offset, 2)) return false;
    value = static_cast<std::uint16_t>(module.bytes[offset] | (module.bytes[offset + 1] << 8));
    return true;
}

// One channel entry of a stored line, as read from the pattern data.
struct ChannelEntry {
    std::uint8_t channel = 0;   // bits 0..6 of the channel byte
    bool lastOnLine = false;
    std::uint8_t note = 0;               // the note byte
    std::uint8_t instrumentEffect = 0;   // instrument bits 0..3 and the effect number
    std::uint8_t parameter = 0;          // 0 when the effect is 0 and no parameter is stored
};

constexpr std::uint8_t effectOf(std::uint8_t instrumentEffect) { return instrumentEffect & effectMask; }
// 0 when the entry names no instrument.
constexpr std::uint8_t instrumentOf(std::uint8_t note, std::uint8_t instrumentEffect) {
    return static_cast<std::uint8_t>(((note & instrumentHighBit) ? 16 : 0) + (instrumentEffect >> instrumentShift));
}

// Reads the entry at `offset` and moves `offset` past it. False when the entry runs past the
// image's end; that ends the pattern's events.
bool readEntry(const RadModule& module, std::uint32_t& offset, ChannelEntry& entry);

// A stored line's line byte, read apart, and where its first entry lies.
struct StoredLine {
    std::uint8_t number = 0;   // 0..127; only 0..63 are ever played
    bool last = false;         // the pattern's last stored line
    std::uint32_t entries = 0;
};

// False when the line byte at `offset` lies outside the image.
bool readLine(const RadModule& module, std::uint32_t offset, StoredLine& line);

// How a walk over a line's entries ended.
enum class LineWalk : std::uint8_t { whole, stopped, pastEnd };

// Hands the entries of a stored line, from `offset` (a StoredLine's `entries`) on, to `visit` in
// order, until the line's last entry or until `visit` returns false. `offset` is left past the
// last entry read. An entry running past the image's end is not handed on (pastEnd).
template <typename Visit>
LineWalk walkEntries(const RadModule& module, std::uint32_t& offset, Visit&& visit) {
    ChannelEntry entry;
    do {
        if (!readEntry(module, offset, entry)) return LineWalk::pastEnd;
        if (!visit(entry)) return LineWalk::stopped;
    } while (!entry.lastOnLine);
    return LineWalk::whole;
}

// Moves `offset` past the stored line whose line byte is at `offset`. False when it runs past the end.
bool skipLine(const RadModule& module, std::uint32_t& offset);

// Where pattern `pattern`'s data starts; 0 for a pattern with no events, a number above 31 or an
// offset table entry outside the image.
std::uint16_t patternOffset(const RadModule& module, std::uint16_t patternTable, std::uint8_t pattern);

// Why a module is refused at start.
enum class ModuleFault : std::uint8_t {
    none,
    signature,        // bytes 0..3 are not "RAD "
    version,          // byte 16 is not 10h
    header,           // the image ends inside the 18-byte header
    description,      // no 00h ends the description
    instruments,      // the instrument list runs past the end
    emptyOrderList,   // order length 0
    orderList,        // the order entries run past the end
    patternTable,     // the 32 pattern offsets run past the end
};

const char* describeFault(ModuleFault fault);

// What startModule takes from a module before it commits anything to the player's state.
struct ModuleLayout {
    std::uint8_t speed = 0;
    bool hasDescription = false;
    std::array<std::uint16_t, instrumentCount> instrumentTable{};
    std::uint16_t orderLength = 0;
    std::uint16_t orderList = 0;
    std::uint16_t patternTable = 0;
};

ModuleFault readModuleLayout(const RadModule& module, ModuleLayout& layout);

// Where the order list leads from one position: the position finally played and its pattern data.
struct OrderStep {
    std::uint16_t position = 0;
    std::uint16_t linePointer = 0;   // 0: the pattern has no events
};

OrderStep locatePattern(const RadModule& module, std::uint16_t orderList, std::uint16_t orderLength,
                        std::uint16_t patternTable, std::uint16_t position);

}   // namespace music

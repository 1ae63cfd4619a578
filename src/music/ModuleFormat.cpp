// Reading a module's header chain, order list and pattern entries, each read checked against the image.
#include "music/ModuleFormat.hpp"

namespace music {

bool readEntry(const RadModule& module, std::uint32_t& offset, ChannelEntry& entry) {
    std::uint8_t channelByte = 0;
    if (!readByte(module, offset, channelByte) || !readByte(module, offset + 1, entry.note) ||
        !readByte(module, offset + 2, entry.instrumentEffect)) {
        return false;
    }
    std::uint32_t next = offset + 3;
    entry.parameter = 0;
    if (effectOf(entry.instrumentEffect) != 0) {
        if (!readByte(module, next, entry.parameter)) return false;
        ++next;
    }
    entry.channel = channelByte & channelNumberMask;
    entry.lastOnLine = (channelByte & lastEntryFlag) != 0;
    offset = next;
    return true;
}

bool readLine(const RadModule& module, std::uint32_t offset, StoredLine& line) {
    std::uint8_t lineByte = 0;
    if (!readByte(module, offset, lineByte)) return false;
    line.number = lineByte & lineNumberMask;
    line.last = (lineByte & lastLineFlag) != 0;
    line.entries = offset + 1;
    return true;
}

bool skipLine(const RadModule& module, std::uint32_t& offset) {
    StoredLine line;
    if (!readLine(module, offset, line)) return false;
    std::uint32_t at = line.entries;
    if (walkEntries(module, at, [](const ChannelEntry&) { return true; }) != LineWalk::whole) return false;
    offset = at;
    return true;
}

std::uint16_t patternOffset(const RadModule& module, std::uint16_t patternTable, std::uint8_t pattern) {
    // Pattern numbers 32..127 have no slot in the offset table; they play as empty patterns.
    std::uint16_t linePointer = 0;
    if (pattern >= patternCount || !readWord(module, std::uint32_t{patternTable} + 2u * pattern, linePointer)) return 0;
    return linePointer;
}

const char* describeFault(ModuleFault fault) {
    switch (fault) {
    case ModuleFault::none: return "accepted";
    case ModuleFault::signature: return "not a RAD module (no \"RAD \" signature)";
    case ModuleFault::version: return "not a RAD version 1 module (version byte is not 10h)";
    case ModuleFault::header: return "truncated header";
    case ModuleFault::description: return "description runs past the end of the file";
    case ModuleFault::instruments: return "instrument list runs past the end of the file";
    case ModuleFault::emptyOrderList: return "order list is empty";
    case ModuleFault::orderList: return "order list runs past the end of the file";
    case ModuleFault::patternTable: return "pattern offset table runs past the end of the file";
    }
    return "refused";
}

ModuleFault readModuleLayout(const RadModule& module, ModuleLayout& layout) {
    for (std::uint32_t i = 0; i < moduleSignature.size(); ++i) {
        std::uint8_t byte = 0;
        if (!readByte(module, i, byte) || byte != moduleSignature[i]) return ModuleFault::signature;
    }
    std::uint8_t version = 0;
    if (!readByte(module, versionOffset, version)) return ModuleFault::header;
    if (version != moduleVersion) return ModuleFault::version;
    std::uint8_t flags = 0;
    if (!readByte(module, flagsOffset, flags)) return ModuleFault::header;

    ModuleLayout read;
    read.speed = flags & speedMask;
    read.hasDescription = (flags & descriptionFlag) != 0;
    std::uint32_t at = headerBytes;
    if (read.hasDescription) {
        std::uint8_t byte = 0;
        do {
            if (!readByte(module, at, byte)) return ModuleFault::description;
            ++at;
        } while (byte != 0);
    }

    for (;;) {
        std::uint8_t number = 0;
        if (!readByte(module, at, number)) return ModuleFault::instruments;
        ++at;
        if (number == 0) break;
        if (!fits(module, at, instrumentBytes)) return ModuleFault::instruments;
        // Notes can name only 1..31, so an entry numbered above 31 could never be played: it is
        // skipped here rather than refusing a module that is otherwise sound.
        if (number <= instrumentCount) read.instrumentTable[number - 1] = static_cast<std::uint16_t>(at);
        at += instrumentBytes;
    }

    std::uint8_t orderLength = 0;
    if (!readByte(module, at, orderLength)) return ModuleFault::orderList;
    // With no order entries there is nothing to play and nothing the sequencer could step to.
    if (orderLength == 0) return ModuleFault::emptyOrderList;
    const std::uint32_t orderList = at + 1;
    if (!fits(module, orderList, orderLength)) return ModuleFault::orderList;
    const std::uint32_t patternTable = orderList + orderLength;
    if (!fits(module, patternTable, patternTableBytes)) return ModuleFault::patternTable;

    read.orderLength = orderLength;
    read.orderList = static_cast<std::uint16_t>(orderList);   // both fit: the table ends within 64 KiB
    read.patternTable = static_cast<std::uint16_t>(patternTable);
    layout = read;
    return ModuleFault::none;
}

OrderStep locatePattern(const RadModule& module, std::uint16_t orderList, std::uint16_t orderLength,
                        std::uint16_t patternTable, std::uint16_t position) {
    std::uint8_t entry = 0;
    // A chain of jump markers visits at most orderLength distinct positions; once it has followed
    // that many it is going round a cycle that never names a pattern. It then stops where it is
    // and that position plays as an empty pattern, so that every step of the sequencer ends.
    for (std::uint16_t jumps = 0;; ++jumps) {
        if (!readByte(module, std::uint32_t{orderList} + position, entry)) return {position, 0};
        if ((entry & jumpMarkerFlag) == 0) break;
        if (jumps >= orderLength) return {position, 0};
        position = entry & orderValueMask;
        // A target at or beyond the order length is taken as the end of the list: play goes on at 0.
        if (position >= orderLength) position = 0;
    }
    return {position, patternOffset(module, patternTable, entry & orderValueMask)};
}

}   // namespace music

// What a module holds, read as the player reads it, for the programs that describe a module
// (retrace-play's and tunec's --info). How long it plays is not read here: that takes playing it.
// Inline, so that a build that describes no module carries none of it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "music/EffectNumbers.hpp"
#include "music/ModuleFormat.hpp"

namespace music {

struct ModuleFacts {
    ModuleFault fault = ModuleFault::signature;   // the facts below hold only when this is none
    ModuleLayout layout;
    std::uint32_t instruments = 0;      // bit i - 1: instrument i is defined
    std::uint32_t patterns = 0;         // bit n: pattern n has data
    std::uint16_t effects = 0;          // bit e: effect e (1..15) stands on a channel that plays
    int storedLines = 0;                // whole lines, each pattern's up to its last or to one that runs past the end
    int undefinedInstrumentNotes = 0;   // notes that name an instrument the module does not define

    static constexpr bool has(std::uint32_t set, int bit) { return ((set >> bit) & 1u) != 0; }
    constexpr int instrumentsDefined() const {
        int count = 0;
        for (int bit = 0; bit < instrumentCount; ++bit) count += has(instruments, bit) ? 1 : 0;
        return count;
    }
    constexpr int patternsWithData() const {
        int count = 0;
        for (int bit = 0; bit < patternCount; ++bit) count += has(patterns, bit) ? 1 : 0;
        return count;
    }
};

inline ModuleFacts readModuleFacts(const RadModule& module) {
    ModuleFacts facts;
    facts.fault = readModuleLayout(module, facts.layout);
    if (facts.fault != ModuleFault::none) return facts;
    const ModuleLayout& layout = facts.layout;
    for (std::size_t entry = 0; entry < layout.instrumentTable.size(); ++entry) {
        if (layout.instrumentTable[entry] != 0) facts.instruments |= 1u << entry;
    }
    const auto noteEntry = [&](const ChannelEntry& entry) {
        if (entry.channel >= channelCount) return true;   // never played
        const std::uint8_t used = effectOf(entry.instrumentEffect);
        if (used != effect::none) facts.effects = static_cast<std::uint16_t>(facts.effects | 1u << used);
        const std::uint8_t instrument = instrumentOf(entry.note, entry.instrumentEffect);
        // A note carrying a tone slide is a slide target and loads nothing.
        if (entry.note != 0 && used != effect::toneSlide && instrument != 0 &&
            layout.instrumentTable[instrument - 1u] == 0) {
            ++facts.undefinedInstrumentNotes;
        }
        return true;
    };
    for (int pattern = 0; pattern < patternCount; ++pattern) {
        std::uint32_t at = patternOffset(module, layout.patternTable, static_cast<std::uint8_t>(pattern));
        if (at == 0) continue;
        facts.patterns |= 1u << pattern;
        StoredLine line;
        while (readLine(module, at, line)) {
            at = line.entries;
            if (walkEntries(module, at, noteEntry) != LineWalk::whole) break;
            ++facts.storedLines;
            if (line.last) break;
        }
    }
    return facts;
}

}   // namespace music

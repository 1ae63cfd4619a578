#include "play/TuneRun.hpp"

#include <algorithm>
#include <cstdio>

#include "play/TuneClock.hpp"

namespace play {

namespace {

class NoDisplay final : public music::DisplayYield {
public:
    void yieldFrame() override {}
};

constexpr std::uint8_t toneSlideEffect = 3;

// No module can play longer than every order position holding 64 lines of 256 ticks, each
// lengthened by a break, before the list wraps.
constexpr std::uint64_t longestPossibleTune = 255ull * music::linesPerPattern * 257 + 1;

std::string joined(const std::vector<int>& values, const char* format) {
    std::string out;
    for (int value : values) {
        char text[16];
        std::snprintf(text, sizeof text, format, value);
        out += (out.empty() ? "" : " ") + std::string(text);
    }
    return out;
}

}  // namespace

bool playTune(music::RadModule module, std::uint64_t ticks, PlayMachine& machine, const TickWatch& beforeTick) {
    music::PlayerState player;
    NoDisplay display;
    if (!music::startModule(player, module, machine, display)) return false;
    for (std::uint64_t tick = 1; tick <= ticks; ++tick) {
        machine.advanceTick();
        if (beforeTick) beforeTick(tick, player);
        music::playerTick(player, machine);
    }
    return true;
}

void WrapWatch::before(const music::PlayerState& player) {
    lineTick_ = player.speedCountdown == 0;
    line_ = player.line;
    orderPosition_ = player.orderPosition;
}

bool WrapWatch::wrapped(const music::PlayerState& player) const {
    // A line tick moves to another pattern after line 63, or on a break, which alone leaves the
    // countdown at the speed itself rather than one below it.
    const bool patternChanged =
        lineTick_ && (line_ == music::linesPerPattern - 1 || player.speedCountdown == player.speed);
    return patternChanged && player.orderPosition <= orderPosition_;
}

std::optional<std::uint64_t> tuneLength(music::RadModule module, std::uint64_t wraps) {
    PlayMachine machine;
    music::PlayerState player;
    NoDisplay display;
    if (!music::startModule(player, module, machine, display)) return std::nullopt;
    WrapWatch watch;
    const std::uint64_t longest = longestPossibleTune * std::max<std::uint64_t>(wraps, 1);
    for (std::uint64_t tick = 1; tick <= longest; ++tick) {
        watch.before(player);
        music::playerTick(player, machine);
        if (watch.wrapped(player) && --wraps == 0) return tick + player.speedCountdown;
    }
    return std::nullopt;
}

ModuleFacts gatherFacts(music::RadModule module) {
    ModuleFacts facts;
    facts.fault = music::readModuleLayout(module, facts.layout);
    if (facts.fault != music::ModuleFault::none) return facts;
    const music::ModuleLayout& layout = facts.layout;
    for (int number = 1; number <= music::instrumentCount; ++number) {
        if (layout.instrumentTable[number - 1] != 0) facts.instruments.push_back(number);
    }
    facts.orders.assign(module.bytes + layout.orderList, module.bytes + layout.orderList + layout.orderLength);

    bool effectUsed[16] = {};
    for (int pattern = 0; pattern < music::patternCount; ++pattern) {
        std::uint16_t at = 0;
        music::readWord(module, layout.patternTable + 2u * pattern, at);
        if (at == 0) continue;
        facts.patterns.push_back(pattern);
        std::uint32_t offset = at;
        std::uint8_t lineByte = 0;
        while (music::readByte(module, offset, lineByte)) {
            std::uint32_t entryAt = offset + 1;
            music::ChannelEntry entry;
            bool whole = true;
            do {
                if (!music::readEntry(module, entryAt, entry)) {
                    whole = false;
                    break;
                }
                if (entry.channel >= music::channelCount) continue;   // never played
                const int effect = entry.instrumentEffect & music::effectMask;
                effectUsed[effect] = true;
                const int instrument = ((entry.note & 0x80) ? 16 : 0) + (entry.instrumentEffect >> 4);
                if (entry.note != 0 && effect != toneSlideEffect && instrument != 0 &&
                    layout.instrumentTable[instrument - 1] == 0) {
                    ++facts.undefinedInstrumentNotes;
                }
            } while (!entry.lastOnLine);
            if (!whole) break;
            ++facts.storedLines;
            if (lineByte & music::lastLineFlag) break;
            offset = entryAt;
        }
    }
    for (int effect = 1; effect < 16; ++effect) {
        if (effectUsed[effect]) facts.effects.push_back(effect);
    }
    facts.lengthTicks = tuneLength(module);
    return facts;
}

std::string formatFacts(const ModuleFacts& facts) {
    const bool accepted = facts.fault == music::ModuleFault::none;
    std::string out = std::string("accepted: ") + (accepted ? "yes" : "no") + "\n";
    if (!accepted) return out;
    std::string orderText;
    for (std::uint8_t entry : facts.orders) {
        char text[8];
        std::snprintf(text, sizeof text, (entry & music::jumpMarkerFlag) ? "j%d" : "%d", entry & music::orderValueMask);
        orderText += (orderText.empty() ? "" : " ") + std::string(text);
    }
    char length[64];
    if (facts.lengthTicks) {
        std::snprintf(length, sizeof length, "length_ticks: %llu\nlength_seconds: %.3f\n",
                      static_cast<unsigned long long>(*facts.lengthTicks), secondsOfTicks(*facts.lengthTicks));
    } else {
        std::snprintf(length, sizeof length, "length_ticks: never\nlength_seconds: never\n");
    }
    out += "initial_speed: " + std::to_string(facts.layout.speed) + "\n";
    out += std::string("description: ") + (facts.layout.hasDescription ? "yes" : "no") + "\n";
    out += "instruments: " + joined(facts.instruments, "%d") + "\n";
    out += "order_length: " + std::to_string(facts.layout.orderLength) + "\n";
    out += "orders: " + orderText + "\n";
    out += "patterns: " + joined(facts.patterns, "%d") + "\n";
    out += "stored_lines: " + std::to_string(facts.storedLines) + "\n";
    out += "effects: " + joined(facts.effects, "%X") + "\n";
    out += "undefined_instrument_notes: " + std::to_string(facts.undefinedInstrumentNotes) + "\n";
    out += length;
    return out;
}

}  // namespace play

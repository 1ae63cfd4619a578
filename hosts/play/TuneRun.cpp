/*
 * Plays a module tick by tick, and finds how long it plays and what its facts are. Each run starts
 * a fresh PlayerState with startModule, which may refuse the module, before the first playerTick.
 * playTune drives the caller's machine, while tuneLength plays on one of its own, with no
 * listener, to find where the order list wraps. ticksToPlay makes that a run's length, and
 * formatFacts prints it with the rest.
 */
#include "play/TuneRun.hpp"

#include <algorithm>
#include <cstdio>

#include "music/PlayerRules.hpp"
#include "play/TuneClock.hpp"

namespace play {

namespace {

class NoDisplay final : public music::DisplayYield {
public:
    void yieldFrame() override {}
};

// What decides where play goes from a tick on: two ticks that find these alike go on alike, since
// no other state of the player moves the play position.
struct PlayPosition {
    std::uint8_t speed = 0;
    std::uint8_t speedCountdown = 0;
    std::uint8_t line = 0;
    std::uint16_t orderPosition = 0;
    std::uint16_t linePointer = 0;
    // Compares every field, so a field added here joins the comparison. Player state that came to
    // move the position would have to be added, or tuneLength would see repeats that are not
    // there.
    friend bool operator==(const PlayPosition&, const PlayPosition&) = default;
};

PlayPosition positionOf(const music::PlayerState& player) {
    return {player.speed, player.speedCountdown, player.line, player.orderPosition, player.linePointer};
}

// The numbers first + b for each bit b set, in the format given.
std::string joined(std::uint32_t bits, int first, const char* format) {
    std::string out;
    for (int bit = 0; bit < 32; ++bit) {
        // Instruments count from 1: bits 0 and 2 with first = 1 give "1 3".
        if (!music::ModuleFacts::has(bits, bit)) continue;
        char text[16];
        std::snprintf(text, sizeof text, format, first + bit);
        out += (out.empty() ? "" : " ") + std::string(text);
    }
    return out;
}

}   // namespace

bool playTune(music::RadModule module, std::uint64_t ticks, PlayMachine& machine, const TickWatch& afterTick) {
    music::PlayerState player;
    NoDisplay display;
    if (!music::startModule(player, module, machine, display)) return false;
    for (std::uint64_t tick = 1; tick <= ticks; ++tick) {
        // Moved on before the player writes, so that tick 1's writes do not share tick 0 with
        // those of the start.
        machine.advanceTick();
        const music::TickReport report = music::playerTick(player, machine);
        if (afterTick) afterTick(tick, report);
    }
    return true;
}

std::optional<std::uint64_t> tuneLength(music::RadModule module, std::uint64_t wraps) {
    PlayMachine machine;
    music::PlayerState player;
    NoDisplay display;
    if (!music::startModule(player, module, machine, display)) return std::nullopt;
    wraps = std::max<std::uint64_t>(wraps, 1);
    // Bounds the search, so a tune that does not wrap ends without a length.
    const std::uint64_t longest = std::uint64_t{music::longestPassTicks} * wraps;
    struct Wrap {
        PlayPosition position;   // as the wrap left it
        std::uint64_t tick;      // the tick that wrapped
    };
    std::vector<Wrap> seen;   // seen[i]: wrap i + 1
    for (std::uint64_t tick = 1; tick <= longest; ++tick) {
        if (!music::playerTick(player, machine).orderWrapped) continue;
        const Wrap wrap{positionOf(player), tick};
        // The countdown left at the wrap still belongs to the length: a wrap at tick 957 with 3
        // left gives 960.
        if (seen.size() + 1 == wraps) return tick + wrap.position.speedCountdown;
        // A wrap that leaves the player as an earlier one did will be followed by the same play,
        // so the remaining wraps can be counted instead of played.
        const auto repeated =
            std::find_if(seen.begin(), seen.end(), [&](const Wrap& w) { return w.position == wrap.position; });
        if (repeated == seen.end()) {
            seen.push_back(wrap);
            continue;
        }
        // Wraps repeat from here in a cycle of `period` wraps lasting `span` ticks.
        const auto first = static_cast<std::uint64_t>(repeated - seen.begin());   // wrap first + 1
        const std::uint64_t period = seen.size() - first;
        const std::uint64_t span = tick - repeated->tick;
        const std::uint64_t rest = wraps - (first + 1);
        // With wraps at 100, 300 and 500, the last two alike, and 10 wanted: first is 1, period 1,
        // span 200 and rest 8, so last is 300 + 8 * 200 = 1900.
        const Wrap& like = seen[first + rest % period];
        const std::uint64_t last = like.tick + rest / period * span;
        // The loop's own bound, so counting ahead gives no length that playing on would not reach.
        if (last > longest) return std::nullopt;
        return last + like.position.speedCountdown;
    }
    return std::nullopt;
}

std::uint64_t ticksToPlay(music::RadModule module, std::optional<std::uint64_t> ticks,
                          std::optional<std::uint64_t> loops) {
    if (ticks) return *ticks;
    const std::uint64_t passes = loops.value_or(1);
    // The cap grows with the passes: three may last 1800 seconds. A tune without a length plays
    // for the whole cap.
    const std::uint64_t cap = ticksInSeconds(runCapSeconds) * passes;
    return std::min(tuneLength(module, passes).value_or(cap), cap);
}

ModuleFacts gatherFacts(music::RadModule module) {
    ModuleFacts facts;
    facts.module = music::readModuleFacts(module);
    // Left before the layout is used, since the order list is read from the offsets in it.
    if (facts.module.fault != music::ModuleFault::none) return facts;
    const music::ModuleLayout& layout = facts.module.layout;
    facts.orders.assign(module.bytes + layout.orderList, module.bytes + layout.orderList + layout.orderLength);
    facts.lengthTicks = tuneLength(module);
    return facts;
}

std::string formatFacts(const ModuleFacts& facts) {
    const music::ModuleFacts& read = facts.module;
    const bool accepted = read.fault == music::ModuleFault::none;
    std::string out = std::string("accepted: ") + (accepted ? "yes" : "no") + "\n";
    if (!accepted) return out;
    std::string orderText;
    for (std::uint8_t entry : facts.orders) {
        char text[8];
        // A jump marker to position 5 prints as "j5", pattern 5 as "5".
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
    out += "initial_speed: " + std::to_string(read.layout.speed) + "\n";
    out += std::string("description: ") + (read.layout.hasDescription ? "yes" : "no") + "\n";
    out += "instruments: " + joined(read.instruments, 1, "%d") + "\n";
    out += "order_length: " + std::to_string(read.layout.orderLength) + "\n";
    out += "orders: " + orderText + "\n";
    out += "patterns: " + joined(read.patterns, 0, "%d") + "\n";
    out += "stored_lines: " + std::to_string(read.storedLines) + "\n";
    out += "effects: " + joined(read.effects, 0, "%X") + "\n";
    out += "undefined_instrument_notes: " + std::to_string(read.undefinedInstrumentNotes) + "\n";
    out += length;
    return out;
}

}   // namespace play

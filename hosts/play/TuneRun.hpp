// Playing one module on its own, outside the show: a machine on which the player ticks on every
// second retrace, the run itself, the tune's length until its order list wraps, and its facts for --info.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/HostMachine.hpp"
#include "music/ModuleFacts.hpp"
#include "music/ModuleFormat.hpp"
#include "music/Player.hpp"
#include "show/TickRate.hpp"

namespace play {

// Register writes reach the attached observers stamped with retraces as in the show: the writes
// of startModule with retrace 0, those of the k-th playerTick with retrace 2k.
class PlayMachine final : public common::HostMachine {
public:
    void advanceTick() {
        for (int retrace = 0; retrace < show::retracesPerPlayerTick; ++retrace) advanceRetrace();
    }
};

// Called after each tick with the tick's number (from 1) and what the tick did.
using TickWatch = std::function<void(std::uint64_t tick, const music::TickReport& report)>;

// Starts the module (its start's display yields do nothing here) and plays `ticks` ticks.
// Returns whether the module was accepted; a refused one plays nothing after its start.
bool playTune(music::RadModule module, std::uint64_t ticks, PlayMachine& machine, const TickWatch& afterTick = {});

// Ticks until the order list has wrapped `wraps` times, counting the whole line on which it
// wraps; nothing if it does not within the longest that any module could take, or the module is refused.
// Once play comes back to where an earlier wrap left it, the rest is worked out, not played.
std::optional<std::uint64_t> tuneLength(music::RadModule module, std::uint64_t wraps = 1);

// How many ticks a run plays: `ticks` when given, else until the order list has wrapped `loops`
// times (once by default), at most ten minutes a pass.
std::uint64_t ticksToPlay(music::RadModule module, std::optional<std::uint64_t> ticks,
                          std::optional<std::uint64_t> loops);

// What --info prints: what the module holds, and how long it plays before its order list wraps.
struct ModuleFacts {
    music::ModuleFacts module;
    std::vector<std::uint8_t> orders;
    std::optional<std::uint64_t> lengthTicks;
};

ModuleFacts gatherFacts(music::RadModule module);
std::string formatFacts(const ModuleFacts& facts);

}   // namespace play

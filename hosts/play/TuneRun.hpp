// Playing one module on its own, outside the show: a machine on which one retrace is one player
// tick, the run itself, the tune's length until its order list wraps, and its facts for --info.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/HostMachine.hpp"
#include "music/ModuleFormat.hpp"
#include "music/Player.hpp"

namespace play {

// Register writes reach the attached observers stamped (tick, index within the tick): the
// RegisterWrite's `retrace` field counts player ticks here, 0 for the writes of startModule and
// k for those of the k-th playerTick; onRetrace(k) comes before tick k. Show time is two
// retraces a tick (show::retracesPerPlayerTick).
class PlayMachine final : public common::HostMachine {
public:
    void advanceTick() { advanceRetrace(); }
};

// Called before each tick with the tick's number and the player as the tick will find it.
using TickWatch = std::function<void(std::uint64_t tick, const music::PlayerState& player)>;

// Starts the module (its start's display yields do nothing here) and plays `ticks` ticks.
// Returns whether the module was accepted; a refused one plays nothing after its start.
bool playTune(music::RadModule module, std::uint64_t ticks, PlayMachine& machine, const TickWatch& beforeTick = {});

// Tells, tick by tick, when play moves from an order position back to it or to an earlier one:
// the end of the list, or a jump or break backwards.
class WrapWatch {
public:
    void before(const music::PlayerState& player);
    bool wrapped(const music::PlayerState& player) const;
private:
    bool lineTick_ = false;
    std::uint8_t line_ = 0;
    std::uint16_t orderPosition_ = 0;
};

// Ticks until the order list has wrapped `wraps` times, counting the whole line on which it
// wraps; nothing if it does not within the longest that any module could take, or the module is refused.
std::optional<std::uint64_t> tuneLength(music::RadModule module, std::uint64_t wraps = 1);

struct ModuleFacts {
    music::ModuleFault fault = music::ModuleFault::signature;
    music::ModuleLayout layout;
    std::vector<int> instruments;   // numbers defined
    std::vector<std::uint8_t> orders;
    std::vector<int> patterns;      // those with data
    int storedLines = 0;
    std::vector<int> effects;       // numbers 1..15 used
    int undefinedInstrumentNotes = 0;
    std::optional<std::uint64_t> lengthTicks;
};

ModuleFacts gatherFacts(music::RadModule module);
std::string formatFacts(const ModuleFacts& facts);

}  // namespace play

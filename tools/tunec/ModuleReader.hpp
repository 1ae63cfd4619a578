// Reads a version 1 module back from its bytes, through the player's own reader of the format,
// and plays one pass of its order list on the player itself, line by line: the facts the tests
// check (speed, flags, order length, length in ticks) and the note events and played lines the
// review report is made of. Independent of the compiler's own data, so it checks the bytes
// rather than the intent.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "music/PlayerRules.hpp"
#include "show/TickRate.hpp"

namespace tunec {

constexpr double ticksPerSecond = show::playerTickRateHz;

struct NoteEvent {
    long tick = 0;   // when the line that holds it starts
    int channel = 0;
    int semitone = -1;               // 12 × scientific octave + pitch class; -1 for a key-off
    int instrument = 0;              // the instrument in effect on the channel
    int volume = music::maxVolume;   // 0..63 at the start of the note
    bool glide = false;              // a tone-slide target, reached without a new attack
    int orderPosition = 0;
    int line = 0;
};

struct ModuleSummary {
    std::optional<std::string> error;   // set when the module is malformed
    int speed = 0;
    bool hasDescription = false;
    std::string description;
    int instrumentCount = 0;
    std::array<std::optional<std::array<std::uint8_t, 11>>, 32> instruments{};
    std::vector<int> order;
    int nonEmptyPatterns = 0;
    int storedLines = 0;
    std::set<int> effects;
    long loopTicks = 0;                     // from the start until the order list wraps
    std::vector<NoteEvent> events;          // one pass, in time order
    std::vector<std::string> playedLines;   // one pass, each line's stored entries as bytes ("" if none)
    std::vector<int> linePositions;         // the order position each played line belongs to
    std::vector<int> lineNumbers;           // and its line in the pattern
    std::vector<int> lineTicks;             // and how many ticks it lasts
    std::set<int> channelsUsed;
};

ModuleSummary readModule(std::span<const std::uint8_t> module);

}   // namespace tunec

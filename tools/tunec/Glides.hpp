// Glides that arrive. The player moves a tone slide only during the line that carries it, so a
// note written with a glide would stop wherever its first line left it. The compiler carries the
// slide on across the note's following lines (an entry without a note that goes on sliding) for as
// long as the glide needs, and refuses a glide that cannot arrive before its note ends.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <tuple>
#include <vector>

#include "Tune.hpp"

namespace tunec {

struct Glide {
    int sourceLine = 0;
    int channel = 0;
    bool continuation = false;   // starts with a slide without a note, towards the channel's earlier target
    Spelling spelling;           // of the note it glides to: its pitches are named in that note's accidentals
};

struct GlidePlan {
    std::vector<Glide> glides;
    std::map<std::tuple<std::size_t, int, int>, std::size_t>
        at;   // (pattern number, channel, line): the glide sounding there

    const Glide* find(std::size_t pattern, int channel, int line) const;
};

// Puts a continuation (marked `carried`) on every free line of each glide's note: from the glide
// up to the channel's next entry or the pattern's end. Patterns are indexed by pattern number.
GlidePlan carryGlides(std::vector<Pattern>& patterns);

// Plays the module through twice (the loop included) with the player itself and keeps only the
// continuations some glide still needs; throws CompileError for a glide that has not arrived when
// its note ends.
void settleGlides(const Tune& tune, std::vector<Pattern>& patterns, const GlidePlan& plan,
                  std::span<const std::uint8_t> module);

}   // namespace tunec

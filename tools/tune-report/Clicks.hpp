// Where the clicks of the mix come from: each click of the mix given to the channel whose own
// rendering steps furthest on that sample, every channel's rendering searched with the mix's
// detector as well, and each click placed in the order (pattern and line) and within its
// channel's note (how long after the note started, or after its release).
#pragma once

#include <array>
#include <optional>
#include <vector>

#include "ModuleReader.hpp"
#include "SoundMeasures.hpp"
#include "Tune.hpp"

namespace review {

// Where a click falls within its channel's notes.
enum class NoteStage {
    none,       // before the channel's first note
    start,      // within a few milliseconds of a struck note: a restart or a sharp attack
    held,       // later in a note that has not been released: its attack, decay or sustain
    released,   // after the note's `off`: its release
};

struct ClickPlace {
    double seconds = 0;   // into the rendering
    int orderPosition = 0;
    int line = 0;   // in its pattern
    NoteStage stage = NoteStage::none;
    double sinceEvent = 0;   // seconds since the note started (start, held) or was released
    int instrument = -1;     // the module's number of the note's instrument, -1 when none
};

// A step that stands out in the mix need not stand out in the channel that makes most of it,
// nor the other way round: other channels' steps beside it add to it or hide it.
struct ChannelClicks {
    int channel = 0;
    std::vector<ClickPlace> inMix;   // the mix's clicks on which this channel steps furthest
    std::vector<ClickPlace> alone;   // the clicks of its own rendering
};

using ClickSources = std::vector<ChannelClicks>;   // the channels that click, in channel order

using Stems = std::array<std::optional<Pcm>, tunec::channelCount>;

// `mixClicks` as findClicks finds them in `mix`; the stems must share the mix's rate and start.
ClickSources findClickSources(const tunec::ModuleSummary& summary, const Pcm& mix,
                              const std::vector<std::size_t>& mixClicks, const Stems& stems);

// Where most of a channel's clicks fall within their notes, when they agree: at least three, and
// two in three of them, in one stage and within a few milliseconds of their median time into it.
struct CommonStage {
    NoteStage stage = NoteStage::none;
    double sinceEvent = 0;   // the median
    std::size_t count = 0;
    int instrument = -1;   // when all those clicks are in notes of one instrument
};
std::optional<CommonStage> commonStage(const std::vector<ClickPlace>& clicks);

}   // namespace review

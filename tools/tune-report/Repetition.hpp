// How much of a tune is new as it plays: 16-line windows (all channels together) that differ
// from every earlier window, and the section (an order entry's lines) that comes back unchanged
// most often.
#pragma once

#include <string>
#include <vector>

namespace review {

constexpr int windowLines = 16;

struct Repetition {
    int windows = 0;                 // whole windows in one pass
    int freshWindows = 0;            // those unlike every window before them
    int mostReturns = 0;             // times the most repeated section comes back unchanged
    int mostReturnedPosition = -1;   // the order position where that section is first played

    double freshShare() const { return windows > 0 ? static_cast<double>(freshWindows) / windows : 0; }
};

// `lines` are the played lines of one pass in order, each its stored entries as bytes;
// `positions` the order position each belongs to.
Repetition measureRepetition(const std::vector<std::string>& lines, const std::vector<int>& positions);

// Development measured by notes: each window's pitched notes, as (channel, line within the
// window, pitch), against each window before it. A window is fresh when no earlier window holds 80 % or
// more of its notes at the same places; a window without pitched notes is not fresh.
constexpr double repeatedShare = 0.8;

struct PlayedNote {
    std::size_t playedLine = 0;   // in the pass, from 0
    int channel = 0;
    int semitone = 0;
};

struct NoteFreshness {
    int windows = 0;
    int freshWindows = 0;
    std::vector<double> repeated;   // for each window, the largest share of its notes one earlier window holds

    double freshShare() const { return windows > 0 ? static_cast<double>(freshWindows) / windows : 0; }
};

NoteFreshness measureNoteFreshness(const std::vector<PlayedNote>& notes, std::size_t playedLines);

}   // namespace review

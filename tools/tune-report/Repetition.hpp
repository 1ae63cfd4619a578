// How much of a tune is new as it plays: 16-line windows (all channels together) that differ
// from every earlier window, and the section (an order entry's lines) that comes back unchanged
// most often.
#pragma once

#include <string>
#include <vector>

namespace review {

constexpr int windowLines = 16;

struct Repetition {
    int windows = 0;           // whole windows in one pass
    int freshWindows = 0;      // those unlike every window before them
    int mostReturns = 0;       // times the most repeated section comes back unchanged
    int mostReturnedPosition = -1;   // the order position where that section is first played

    double freshShare() const { return windows > 0 ? static_cast<double>(freshWindows) / windows : 0; }
};

// `lines` are the played lines of one pass in order, each its stored entries as bytes;
// `positions` the order position each belongs to.
Repetition measureRepetition(const std::vector<std::string>& lines, const std::vector<int>& positions);

}  // namespace review

// Repetition measures over the played lines of one pass.
#include "Repetition.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

namespace review {

// Measures repetition twice over the lines of one pass. The first function compares exact line
// texts: a set of whole windows gives the fresh ones, and lines grouped by order position give the
// sections whose returns are counted. The second compares pitched notes by channel, place in the
// window and pitch, so a window can match in part. Both step by windowLines and leave out a last
// window that is not full.
Repetition measureRepetition(const std::vector<std::string>& lines, const std::vector<int>& positions) {
    Repetition result;
    std::set<std::vector<std::string>> seen;
    for (std::size_t start = 0; start + windowLines <= lines.size(); start += windowLines) {
        ++result.windows;
        const auto begin = lines.begin() + static_cast<std::ptrdiff_t>(start);
        if (seen.insert({begin, begin + windowLines}).second) ++result.freshWindows;
    }
    std::map<int, std::vector<std::string>> sections;
    for (std::size_t i = 0; i < lines.size() && i < positions.size(); ++i) sections[positions[i]].push_back(lines[i]);
    std::map<std::vector<std::string>, std::pair<int, int>> plays;   // section: first position, times played
    for (const auto& [position, section] : sections) {
        // A section that comes again keeps the position of its first play; the count before the
        // increment is its returns, so a third play gives 2.
        const auto it = plays.try_emplace(section, position, 0).first;
        const int returns = it->second.second++;
        if (returns > result.mostReturns) {
            result.mostReturns = returns;
            result.mostReturnedPosition = it->second.first;
        }
    }
    return result;
}

NoteFreshness measureNoteFreshness(const std::vector<PlayedNote>& notes, std::size_t playedLines) {
    NoteFreshness result;
    result.windows = static_cast<int>(playedLines / windowLines);
    std::vector<std::set<std::tuple<int, int, int>>> windows(static_cast<std::size_t>(result.windows));
    for (const PlayedNote& note : notes)
        if (note.playedLine / windowLines < windows.size())
            windows[note.playedLine / windowLines].insert(
                {note.channel, static_cast<int>(note.playedLine % windowLines), note.semitone});
    for (std::size_t w = 0; w < windows.size(); ++w) {
        // A window without notes starts at full share, so it skips the comparison and is not
        // fresh.
        double share = windows[w].empty() ? 1 : 0;
        for (std::size_t earlier = 0; earlier < w && share < 1; ++earlier) {
            int shared = 0;
            for (const auto& note : windows[w]) shared += static_cast<int>(windows[earlier].count(note));
            // With 8 of 10 notes in one earlier window the share is 0.8, which is not fresh; 7 of
            // 10 is.
            share = std::max(share, static_cast<double>(shared) / static_cast<double>(windows[w].size()));
        }
        result.repeated.push_back(share);
        if (share < repeatedShare) ++result.freshWindows;
    }
    return result;
}

}   // namespace review

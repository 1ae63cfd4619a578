// Repetition measures over the played lines of one pass.
#include "Repetition.hpp"

#include <map>
#include <set>

namespace review {

// Measures novelty in two ways: whole windows, side by side without overlap, are looked up in a
// set, and lines are regrouped by order position to count sections with equal content. Lines left
// over after the last whole window are not counted, so 40 lines make 2 windows.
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
        const auto it = plays.try_emplace(section, position, 0).first;
        // The first play counts as 0 returns, three plays as 2. Only a higher count replaces the
        // result, so a tie keeps the section that got there first.
        const int returns = it->second.second++;
        if (returns > result.mostReturns) {
            result.mostReturns = returns;
            result.mostReturnedPosition = it->second.first;
        }
    }
    return result;
}

}  // namespace review

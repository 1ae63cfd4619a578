// Bracketed repeats, alike on note lines and in the order list: "[ ... ]" once, "[ ... ]xN" N times.
#include "TuneParser.hpp"

namespace tunec::parsing {

// Counts levels from the '[' at `open` to its own closer: '[ a [ b ]x2 ]x3' from 0 runs 1, 2, 1, 0
// and gives close 5, count 3. Inner closers only lower the level; their counts go unchecked here.
Group Parser::group(const std::vector<std::string>& words, std::size_t open, std::size_t to, int most, int line) const {
    int level = 0;
    std::size_t close = open;
    for (; close < to; ++close) {
        if (words[close] == "[") {
            if (++level > maxNesting) fail(line, "repeats nest more than " + std::to_string(maxNesting) + " deep");
        } else if (words[close][0] == ']' && --level == 0) {
            break;
        }
    }
    if (close == to) fail(line, "'[' without ']'");
    const std::string& closer = words[close];
    if (close == open + 1) fail(line, "'[ " + closer + "' repeats nothing");
    if (closer.size() == 1) return {close, 1};
    // A bare ']' has already returned, so there is a second character to test.
    const auto count = closer[1] == 'x' ? parseInt(closer.substr(2)) : std::nullopt;
    if (!count || *count < 1 || *count > most)
        fail(line, "repeat '" + closer + "' must be ]x1..]x" + std::to_string(most));
    return {close, *count};
}

}   // namespace tunec::parsing

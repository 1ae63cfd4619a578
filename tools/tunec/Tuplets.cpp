// Tuplets: "{C4 D4 E4}:6" spreads its tokens evenly over the group's lines, each 2 lines here,
// and leaves the channel's default length as it was.
#include "TuneParser.hpp"

namespace tunec::parsing {

// Works in three steps: find the closer, turn its length into an equal share per token, then run
// each token through tokens() with that share as the channel's default length. The cursor ends
// exactly the group's length further on, and the index returned is that of the closer itself.
std::size_t Parser::tuplet(const std::vector<std::string>& words, std::size_t open, std::size_t to, int transpose,
                           Pattern& pattern, int channel, Cursor& cursor, int line, int depth) {
    std::size_t close = open + 1;
    // Groups do not nest, so the first word starting with '}' closes this one; reaching `to` means
    // there is none.
    for (; close < to && words[close][0] != '}'; ++close) {
        const std::string& word = words[close];
        if (word == "{" || word == "[" || word[0] == ']')
            fail(line, "a group '{ ... }:N' holds notes, holds, off and cut, not '" + word +
                           "': repeat the group instead ('[ {C4 D4 E4}:6 ]x2')");
        if (word[0] == ':' || word[0] == '@')
            fail(line, "'" + word +
                           "' inside a group: its tokens take their lengths from the group and their "
                           "instrument from the channel or their own '@' (C4@pad); move it before the group");
    }
    if (close == to) fail(line, "'{' without '}'");
    const int count = static_cast<int>(close - open - 1);
    const std::string& closer = words[close];
    if (count == 0) fail(line, "'{ " + closer + "' groups nothing");
    // A bare '}' or '}:' gives no length and fails below, like a number out of range.
    const auto lines = closer.size() > 2 && closer[1] == ':' ? parseInt(closer.substr(2)) : std::nullopt;
    if (!lines || *lines < 1 || *lines > patternLines)
        fail(line, "a group takes its length in lines against its '}', 1.." + std::to_string(patternLines) +
                       " ('}:6'), not '" + closer + "'");
    // For 4 tokens in 6 lines, below is 4 and above is 8, so the message offers "4 or 8"; 5 tokens
    // in 3 lines leave only 5. Neither fits only when there are more tokens than patternLines.
    if (*lines % count != 0) {
        const int below = *lines / count * count;
        const int above = below + count;
        std::string fits;
        if (below > 0) fits = std::to_string(below);
        if (above <= patternLines) fits += (fits.empty() ? "" : " or ") + std::to_string(above);
        fail(line, std::to_string(count) + " notes cannot share " + std::to_string(*lines) + " lines evenly: " +
                       (fits.empty() ? "a group holds at most " + std::to_string(patternLines) + " notes"
                                     : "give the group " + fits + " lines") +
                       ", or use a finer grid (a lower speed and more lines a beat)");
    }
    const int share = *lines / count;
    const int defaultLength = cursor.defaultLength;
    const bool defaultLengthWritten = cursor.defaultLengthWritten;
    cursor.defaultLengthWritten = true;   // the group's notes are meant to be that short
    for (std::size_t k = open + 1; k < close; ++k) {
        // Set anew for each token, since a macro may bring a ':N' that the scan above cannot see.
        cursor.defaultLength = share;
        const int start = cursor.line;
        // One token at a time, so that the lines it took can be measured: in '{C4:3 D4}:4' the
        // share is 2, and C4:3 is refused for taking 3.
        tokens(words, k, k + 1, transpose, pattern, channel, cursor, line, depth + 1);
        if (const int taken = cursor.line - start; taken != share)
            fail(line, "'" + words[k] + "' takes " + std::to_string(taken) + (taken == 1 ? " line" : " lines") +
                           " in a group that gives each of its " + std::to_string(count) + " tokens " +
                           std::to_string(share) +
                           ": a group holds notes, holds, off and cut (or macros of one) without lengths of "
                           "their own");
    }
    cursor.defaultLength = defaultLength;
    cursor.defaultLengthWritten = defaultLengthWritten;
    return close;
}

}   // namespace tunec::parsing

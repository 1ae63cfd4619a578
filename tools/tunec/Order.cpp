// The order list, with bracketed repeats.
#include "TuneParser.hpp"

namespace tunec::parsing {

void Parser::parseOrder(const SourceLine& line) {
    if (tune.orderSourceLine == 0) tune.orderSourceLine = line.number;
    expandOrder(line, 1, line.words.size());
}

// Each entry is checked as it is added, so a repeat that would make the list too long stops at
// the first entry too many instead of being built whole.
void Parser::expandOrder(const SourceLine& line, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
        const std::string& word = line.words[i];
        if (word == "[") {
            const Group repeat = group(line.words, i, to, maxOrderLength, line.number);
            for (int k = 0; k < repeat.count; ++k) expandOrder(line, i + 1, repeat.close);
            i = repeat.close;
        } else if (word[0] == ']') {
            fail(line.number, "']' without '['");
        } else {
            if (!tune.findPattern(word)) {
                if (word.size() > 1 && word[0] == 'x' && parseInt(word.substr(1)))
                    fail(line.number, "a repeat count goes against its bracket, without a space (']" + word + "')");
                fail(line.number, "pattern '" + word + "' is not defined");
            }
            if (tune.order.size() == maxOrderLength)
                fail(line.number, "the order list is longer than " + std::to_string(maxOrderLength) + " entries");
            tune.order.push_back(word);
        }
    }
}

}   // namespace tunec::parsing

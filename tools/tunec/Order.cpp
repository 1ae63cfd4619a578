// The order list, with bracketed repeats.
#include "TuneParser.hpp"

namespace tunec::parsing {

void Parser::parseOrder(const SourceLine& line) {
    if (tune.orderSourceLine == 0) tune.orderSourceLine = line.number;
    std::vector<std::string> expanded;
    expandOrder(line, 1, line.words.size(), expanded);
    for (const auto& name : expanded) {
        if (!tune.findPattern(name)) {
            if (name.size() > 1 && name[0] == 'x' && parseInt(name.substr(1)))
                fail(line.number, "a repeat count goes against its bracket, without a space (']" + name + "')");
            fail(line.number, "pattern '" + name + "' is not defined");
        }
        tune.order.push_back(name);
    }
    if (tune.order.size() > maxOrderLength) {
        fail(line.number, "the order list is longer than " + std::to_string(maxOrderLength) + " entries");
    }
}

void Parser::expandOrder(const SourceLine& line, std::size_t from, std::size_t to, std::vector<std::string>& out) const {
    for (std::size_t i = from; i < to; ++i) {
        const std::string& word = line.words[i];
        if (word == "[") {
            const Group repeat = group(line.words, i, to, maxOrderLength, line.number);
            for (int k = 0; k < repeat.count; ++k) expandOrder(line, i + 1, repeat.close, out);
            i = repeat.close;
        } else if (word[0] == ']') {
            fail(line.number, "']' without '['");
        } else {
            out.push_back(word);
        }
    }
}

}  // namespace tunec::parsing

// The order list, with bracketed repeats.
#include "TuneParser.hpp"

namespace tunec::parsing {

void Parser::parseOrder(const SourceLine& line) {
    if (tune.orderSourceLine == 0) tune.orderSourceLine = line.number;
    std::vector<std::string> expanded;
    expandOrder(line, 1, line.words.size(), expanded);
    for (const auto& name : expanded) {
        if (!tune.findPattern(name)) fail(line.number, "pattern '" + name + "' is not defined");
        tune.order.push_back(name);
    }
    if (tune.order.size() > maxOrderLength) fail(line.number, "the order list is longer than 255 entries");
}

void Parser::expandOrder(const SourceLine& line, std::size_t from, std::size_t to, std::vector<std::string>& out) const {
    for (std::size_t i = from; i < to; ++i) {
        const std::string& word = line.words[i];
        if (word == "[") {
            int level = 0;
            std::size_t close = i;
            for (; close < to; ++close) {
                if (line.words[close] == "[") ++level;
                else if (line.words[close][0] == ']' && --level == 0) break;
            }
            if (close == to) fail(line.number, "'[' without ']'");
            auto count = line.words[close].size() > 2 && line.words[close][1] == 'x' ? parseInt(line.words[close].substr(2))
                                                                                      : std::optional<int>{1};
            if (!count || *count < 1) fail(line.number, "bad repeat '" + line.words[close] + "'");
            for (int k = 0; k < *count; ++k) expandOrder(line, i + 1, close, out);
            i = close;
        } else if (word[0] == ']') {
            fail(line.number, "']' without '['");
        } else {
            out.push_back(word);
        }
    }
}

}  // namespace tunec::parsing

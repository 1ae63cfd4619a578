// Macro definitions and uses, plain or transposed.
#include "TuneParser.hpp"

namespace tunec::parsing {

// A macro use: NAME, NAME+k or NAME-k (transposed by k semitones).
std::optional<std::pair<std::string, int>> Parser::findMacro(const std::string& word) const {
    // The whole word is tried first, because a name may itself contain '-': a macro called
    // 'bass-2' is not taken for 'bass' moved down.
    if (auto it = macros.find(word); it != macros.end()) return std::pair{word, 0};
    std::size_t sign = word.find_last_of("+-");
    if (sign == std::string::npos || sign == 0) return std::nullopt;
    auto shift = parseInt(word.substr(sign + 1));
    auto it = macros.find(word.substr(0, sign));
    if (!shift || it == macros.end()) return std::nullopt;
    // The sign is cut off before the number is parsed and applied here: 'riff-5' gives riff and
    // -5.
    return std::pair{word.substr(0, sign), word[sign] == '-' ? -*shift : *shift};
}

void Parser::parseDefine(const SourceLine& line) {
    if (line.words.size() < 3 || !isIdentifier(line.words[1])) fail(line.number, "expected 'define NAME tokens...'");
    const std::string& name = line.words[1];
    // A macro called A4, off or cut could not be told from a note where it is used.
    if (parseNoteName(name) || name == "off" || name == "cut")
        fail(line.number, "macro '" + name + "' looks like a note");
    if (name == "intended") fail(line.number, "'intended' marks warnings; it cannot name a macro");
    if (macros.count(name)) fail(line.number, "macro '" + name + "' is defined twice");
    // The tokens are stored as written, unexpanded.
    macros[name] = {line.number, std::vector<std::string>(line.words.begin() + 2, line.words.end())};
}

}   // namespace tunec::parsing

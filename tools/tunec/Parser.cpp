// The tune language: line-oriented directives, instrument and pattern blocks, and per-channel
// note lines made of tokens (notes, holds, key-offs, repeats, macros, effects by name). This unit
// reads the directives of the whole file; the blocks and lines each have a unit of their own.
#include "Parser.hpp"

#include <algorithm>
#include <array>

#include "TuneParser.hpp"
#include "music/ModuleFormat.hpp"

namespace tunec {
namespace parsing {

// The match is exact and case-sensitive. parsePattern asks only about a first word that is no
// channel, to tell a block that lacks its 'end' from a mistyped channel name.
bool isDirective(const std::string& word) {
    static constexpr std::array<const char*, 10> directives{"title",      "speed",   "groove", "beat",    "description",
                                                            "instrument", "channel", "define", "pattern", "order"};
    return std::any_of(directives.begin(), directives.end(), [&](const char* d) { return word == d; });
}

void Parser::parse(const std::string& text) {
    const std::vector<SourceLine> lines = readLines(file, text);
    // A pass of its own before the main loop, so the line of each define is known while the lines
    // above it are parsed. try_emplace keeps the first line of a name defined twice.
    for (const SourceLine& line : lines)
        if (line.words[0] == "define" && line.words.size() > 1) defineLines.try_emplace(line.words[1], line.number);
    bool speedGiven = false;
    int versesLine = 0;
    // The loop counts by index because a block takes several lines: parsePattern returns the index
    // of its 'end' line, and ++at then steps past it.
    for (std::size_t at = 0; at < lines.size(); ++at) {
        const SourceLine& line = lines[at];
        const std::string& key = line.words[0];
        if (key == "title") {
            // Quoted text arrives with its opening quote still in front, which tells it from a
            // bare word; substr(1) takes that mark off.
            if (line.words.size() != 2 || line.words[1][0] != '"') fail(line.number, "title needs quoted text");
            tune.title = line.words[1].substr(1);
        } else if (key == "speed") {
            tune.speed = number(line, 1, "speed", 1, 31);
            if (line.words.size() > 2) fail(line.number, "speed takes one number");
            speedGiven = true;
        } else if (key == "beat") {
            tune.beatLines = number(line, 1, "beat", 1, patternLines);
            if (line.words.size() > 2) fail(line.number, "beat takes one number, the lines a beat");
        } else if (key == "bar") {
            // Beats a bar: only the review's piano roll reads it, from the source.
            number(line, 1, "bar", 1, patternLines);
            if (line.words.size() > 2) fail(line.number, "bar takes one number, the beats a bar");
        } else if (key == "verses") {
            if (line.words.size() < 2)
                fail(line.number, "verses needs the names of the patterns that are the tune's verses");
            // A later 'verses' line replaces an earlier one. The names are checked only after the
            // loop, as the order may come further down, so the line is kept for that message.
            tune.verses.assign(line.words.begin() + 1, line.words.end());
            versesLine = line.number;
        } else if (key == "groove") {
            if (line.words.size() < 2) fail(line.number, "groove needs the speeds of successive lines");
            // A second groove replaces the first instead of extending it.
            tune.groove.clear();
            for (std::size_t i = 1; i < line.words.size(); ++i)
                tune.groove.push_back(number(line, i, "groove speed", 1, 31));
            // A line takes the speed at line % size, so only an even division lets a full pattern
            // end on the groove's last speed and the next begin on its first.
            if (patternLines % static_cast<int>(tune.groove.size()) != 0)
                fail(line.number, "a groove must divide the " + std::to_string(patternLines) +
                                      " lines of a pattern (1, 2, 4, 8... speeds)");
        } else if (key == "description") {
            if (line.words.size() != 2) fail(line.number, "description needs quoted text");
            std::string textValue = line.words[1].substr(1);
            if (line.words[1][0] != '"') fail(line.number, "description needs quoted text");
            if (textValue.find(static_cast<char>(music::descriptionEnd)) != std::string::npos)
                fail(line.number, "the description cannot hold a zero byte");
            // Repeated description lines add up: "A" and then "B" are stored as A, the line-end
            // byte, B. An empty one adds an empty line.
            tune.description = tune.description
                                   ? *tune.description + static_cast<char>(music::descriptionLineEnd) + textValue
                                   : textValue;
        } else if (key == "instrument") {
            at = parseInstrument(lines, at);
        } else if (key == "channel") {
            parseChannel(line);
        } else if (key == "define") {
            parseDefine(line);
        } else if (key == "pattern") {
            at = parsePattern(lines, at);
        } else if (key == "order") {
            parseOrder(line);
        } else if (key == "end") {
            fail(line.number, "'end' without an instrument or pattern");
        } else {
            fail(line.number, "unknown directive '" + key + "'");
        }
    }
    int lastLine = lines.empty() ? 1 : lines.back().number;
    // Tune::speed starts at 6, so its value cannot show whether the source gave one; the flag can.
    if (!speedGiven) fail(lastLine, "the tune has no 'speed'");
    if (tune.order.empty()) fail(lastLine, "the tune has no 'order'");
    for (const auto& name : tune.verses)
        if (std::find(tune.order.begin(), tune.order.end(), name) == tune.order.end())
            fail(versesLine, "verses: pattern '" + name + "' is not in the order");
    // Recorded faults may have left tracks incomplete, so the steps that work on finished patterns
    // are skipped; parseTune throws the faults.
    if (!faults.empty()) return;
    carryEchoTails();
    warnSpeedsUnderGroove();
}

// Under a groove a written speed holds only until the groove next changes the speed.
void Parser::warnSpeedsUnderGroove() {
    // This also keeps the modulo below from dividing by zero.
    if (tune.groove.empty()) return;
    const auto groove = [this](int line) { return tune.groove[static_cast<std::size_t>(line) % tune.groove.size()]; };
    for (const Pattern& pattern : tune.patterns)
        for (const auto& track : pattern.tracks)
            for (const auto& [line, entry] : track) {
                if (entry.effect != effect::setSpeed) continue;
                int next = line + 1;
                while (next < pattern.length && groove(next) == groove(next - 1)) ++next;
                tune.warnings.push_back(
                    {"groove", entry.sourceLine,
                     "(speed " + std::to_string(entry.parameter) + ") on line " + std::to_string(line) +
                         " of pattern " + pattern.name + " holds only until the groove sets the speed again, " +
                         (next < pattern.length ? "on line " + std::to_string(next) : "where the next pattern starts") +
                         ": to change the tempo under a groove, change the groove's speeds"});
            }
}

}   // namespace parsing

// Faults come by two ways: those recorded while parsing went on, and one thrown that stopped it.
// The thrown one joins the list, so the caller gets a single CompileError holding them all, or a
// tune without faults.
Tune parseTune(const std::string& file, const std::string& text) {
    parsing::Parser parser;
    parser.file = file;
    parser.tune.file = file;
    try {
        parser.parse(text);
    } catch (const CompileError& fault) {   // one the parser cannot go on after
        parser.record(fault);
    }
    if (!parser.faults.empty()) throw CompileError(file, std::move(parser.faults));
    // A member of a local object is not moved implicitly on return; without std::move the whole
    // tune would be copied.
    return std::move(parser.tune);
}

}   // namespace tunec

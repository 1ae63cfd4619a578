// Pattern blocks: the head line, the note lines of each channel, echoes and breaks.
#include "TuneParser.hpp"

#include <algorithm>

namespace tunec::parsing {
namespace {

std::string kindList() {
    std::string list;
    for (const std::string& kind : warningKinds) list += (list.empty() ? "" : ", ") + kind;
    return list;
}

}   // namespace

std::size_t Parser::parsePattern(const std::vector<SourceLine>& lines, std::size_t at) {
    const SourceLine& head = lines[at];
    Pattern pattern;
    pattern.name =
        definitionName(head, "pattern", [this](const std::string& name) { return tune.findPattern(name) != nullptr; });
    pattern.sourceLine = head.number;
    bool lengthGiven = false;
    for (std::size_t i = 2; i < head.words.size(); i += 2) {
        if (i + 1 >= head.words.size()) fail(head.number, "'" + head.words[i] + "' needs a value");
        if (head.words[i] == "from") {
            const Pattern* base = tune.findPattern(head.words[i + 1]);
            if (!base) fail(head.number, "pattern '" + head.words[i + 1] + "' is not defined (yet)");
            pattern.tracks = base->tracks;
            if (!lengthGiven) pattern.length = base->length;
        } else if (head.words[i] == "length") {
            pattern.length = number(head, i + 1, "length", 1, patternLines);
            lengthGiven = true;
        } else {
            fail(head.number, "expected 'pattern NAME [from OTHER] [length N]'");
        }
    }
    std::array<Cursor, channelCount> cursors;
    for (++at; at < lines.size(); ++at) {
        const SourceLine& line = lines[at];
        if (line.words[0] == "end") break;
        if (line.words[0].find('/') != std::string::npos) {
            chordLine(line, pattern, cursors);
            continue;
        }
        int channel = channelIndex(line.words[0]);
        if (channel < 0 && isDirective(line.words[0])) {
            const std::string& word = line.words[0];
            const std::string open = "pattern " + pattern.name + " (line " + std::to_string(head.number) + ")";
            if (word == "groove" || word == "speed" || word == "beat" || word == "title" || word == "description")
                fail(line.number,
                     "'" + word + "' holds for the whole tune and cannot go inside " + open +
                         ": write it above the patterns (or, if the pattern ends here, write 'end' before it)");
            fail(line.number, open + " has no 'end': write 'end' before this '" + word + "'");
        }
        if (channel < 0) fail(line.number, "'" + line.words[0] + "' is not a channel (declare it with 'channel')");
        auto c = static_cast<std::size_t>(channel);
        if (tune.channels[c].name.empty()) fail(line.number, "channel " + line.words[0] + " is not declared");
        startTrack(pattern, cursors[c], channel);
        tokens(line.words, 1, intendedMark(line), 0, pattern, channel, cursors[c], line.number, 0);
    }
    if (at == lines.size()) fail(head.number, "pattern '" + pattern.name + "' has no 'end'");
    reportCrossing(pattern, cursors);
    for (int c = 0; c < channelCount; ++c)
        if (tune.channels[static_cast<std::size_t>(c)].echoSource >= 0 && !pattern.written[static_cast<std::size_t>(c)])
            fillEcho(pattern, c);
    checkBreaks(pattern);
    if (tune.patterns.size() >= 256) fail(head.number, "too many patterns");
    tune.patterns.push_back(pattern);
    return at;
}

// A channel's first note line in a pattern replaces what the pattern copied for it.
void Parser::startTrack(Pattern& pattern, Cursor& cursor, int channel) const {
    const auto c = static_cast<std::size_t>(channel);
    if (pattern.written[c]) return;
    pattern.tracks[c].clear();
    pattern.written[c] = true;
    cursor.instrument = tune.channels[c].instrument;
}

// "intended KIND..." ends a note line: the warnings the line means. Where the tokens end.
std::size_t Parser::intendedMark(const SourceLine& line) {
    const auto mark =
        static_cast<std::size_t>(std::find(line.words.begin(), line.words.end(), "intended") - line.words.begin());
    if (mark + 1 == line.words.size()) fail(line.number, "'intended' needs the warnings it means (" + kindList() + ")");
    for (std::size_t i = mark + 1; i < line.words.size(); ++i) {
        if (!warningKinds.count(line.words[i]))
            fail(line.number, "'" + line.words[i] + "' is not a warning (" + kindList() + ")");
        tune.intended[line.number].insert(line.words[i]);
    }
    return mark;
}

// The first channel (by its source line) whose tokens ran past the pattern's last line: where it
// ended, how many lines too many, and the token that crossed.
void Parser::reportCrossing(const Pattern& pattern, const std::array<Cursor, channelCount>& cursors) const {
    const Cursor* first = nullptr;
    for (const Cursor& cursor : cursors)
        if (cursor.crossing && (!first || cursor.crossing->sourceLine < first->crossing->sourceLine)) first = &cursor;
    if (!first) return;
    const auto channel = static_cast<std::size_t>(first - cursors.data());
    const Cursor::Token& token = *first->crossing;
    const int over = first->line - pattern.length;
    fail(token.sourceLine,
         "channel " + tune.channels[channel].name + " ends on line " + std::to_string(first->line - 1) +
             " of pattern " + pattern.name + ", " + std::to_string(over) + (over == 1 ? " line" : " lines") +
             " too many for its " + std::to_string(pattern.length) + " (0.." + std::to_string(pattern.length - 1) +
             "): '" + token.word + "'" + (token.macro.empty() ? "" : " in macro " + token.macro) +
             (token.startLine < pattern.length ? ", from line " + std::to_string(token.startLine) + ", crosses line " +
                                                     std::to_string(pattern.length - 1)
                                               : " is the first token past line " + std::to_string(pattern.length - 1) +
                                                     " (on line " + std::to_string(token.startLine) + ")"));
}

// A written break ends the pattern on its line: nothing may follow it there or later.
void Parser::checkBreaks(Pattern& pattern) const {
    int breakLine = -1;
    for (const auto& track : pattern.tracks)
        for (const auto& [line, entry] : track)
            if (entry.effect == effect::patternBreak && (breakLine < 0 || line < breakLine)) breakLine = line;
    if (breakLine < 0) return;
    if (breakLine + 1 < pattern.length && pattern.length != patternLines)
        fail(pattern.sourceLine, "pattern " + pattern.name + " has both a length and an earlier break");
    int breaks = 0;
    for (const auto& track : pattern.tracks)
        for (const auto& [line, entry] : track) {
            if (line > breakLine)
                fail(entry.sourceLine, "pattern " + pattern.name + " plays on line " + std::to_string(line) +
                                           ", after its '(break)' on line " + std::to_string(breakLine) +
                                           " ends it: end the channels there, or move the break");
            if (entry.effect == effect::patternBreak) ++breaks;
        }
    if (breaks > 1)
        fail(pattern.sourceLine, "pattern " + pattern.name + " breaks twice on line " + std::to_string(breakLine));
    pattern.length = breakLine + 1;
}

}   // namespace tunec::parsing

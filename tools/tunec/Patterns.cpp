// Pattern blocks: the head line, the note lines of each channel, echoes and breaks.
#include "TuneParser.hpp"

#include <algorithm>

namespace tunec::parsing {
namespace {

// The kinds come out in the set's sorted order: "blips, groove, off-pitch, restart, rings, rub".
std::string kindList() {
    std::string list;
    for (const std::string& kind : warningKinds) list += (list.empty() ? "" : ", ") + kind;
    return list;
}

}   // namespace

// A pattern is registered even when its lines have faults, so that the order finds it; a fault
// on a note line skips the rest of that line, and the lines of the channel it leaves unsure are
// not counted against the pattern's end or its break.
std::size_t Parser::parsePattern(const std::vector<SourceLine>& lines, std::size_t at) {
    const SourceLine& head = lines[at];
    Pattern pattern;
    std::array<bool, channelCount> unsure{};
    // attempt gives false when the head had a fault. Parsing goes on, but the checks that need the
    // pattern's length are then left out.
    const bool headRead = attempt([&] { parsePatternHead(head, pattern, unsure); });
    // A fault in the name itself leaves it empty, so the raw word stands in. If that name is
    // already taken, the first pattern keeps it, because the registration below skips names it
    // finds.
    if (!headRead && pattern.name.empty() && head.words.size() > 1) pattern.name = head.words[1];
    std::array<Cursor, channelCount> cursors;
    for (++at; at < lines.size(); ++at) {
        const SourceLine& line = lines[at];
        if (line.words[0] == "end") break;
        // A first word with a slash names several channels at once, so it must be caught before
        // channelIndex looks for a single name.
        if (line.words[0].find('/') != std::string::npos) {
            chordLine(line, pattern, cursors, unsure);
            continue;
        }
        int channel = channelIndex(line.words[0]);
        // A directive here most likely means the block was never closed. This fails instead of
        // recording and going on, since the lines after it would all be misread as note lines. The
        // channel test comes first, so a channel may share its name with a directive.
        if (channel < 0 && isDirective(line.words[0])) {
            const std::string& word = line.words[0];
            const std::string open = "pattern " + pattern.name + " (line " + std::to_string(head.number) + ")";
            if (word == "groove" || word == "speed" || word == "beat" || word == "title" || word == "description")
                fail(line.number,
                     "'" + word + "' holds for the whole tune and cannot go inside " + open +
                         ": write it above the patterns (or, if the pattern ends here, write 'end' before it)");
            fail(line.number, open + " has no 'end': write 'end' before this '" + word + "'");
        }
        if (channel < 0) {
            record(CompileError(file, line.number,
                                "'" + line.words[0] + "' is not a channel (declare it with 'channel')"));
            continue;
        }
        auto c = static_cast<std::size_t>(channel);
        // An index alone is not enough: a channel slot without a name has not been declared.
        if (tune.channels[c].name.empty()) {
            record(CompileError(file, line.number, "channel " + line.words[0] + " is not declared"));
            continue;
        }
        // This must come before the line is parsed. On a channel's first line it clears the unsure
        // flag, which a fault in that same line then sets again; the other way round the fault
        // would be forgotten.
        startTrack(pattern, cursors[c], unsure, channel);
        if (!attempt([&] { parseNoteLine(line, channel, pattern, cursors[c]); })) unsure[c] = true;
    }
    // The loop ran out of lines without meeting 'end'.
    if (at == lines.size()) fail(head.number, "pattern '" + pattern.name + "' has no 'end'");
    // Without its head the pattern's length is not known, so neither is where it ends.
    if (headRead) reportCrossings(pattern, cursors, unsure);
    // An echo channel without lines of its own is filled from its source, and is as unsure as that
    // source. This waits until all note lines are read, and comes before checkBreaks, which looks
    // at the echo tracks too.
    for (std::size_t c = 0; c < channelCount; ++c) {
        const int source = tune.channels[c].echoSource;
        if (source < 0 || pattern.written[c]) continue;
        fillEcho(pattern, static_cast<int>(c));
        unsure[c] = unsure[static_cast<std::size_t>(source)];
    }
    // This must run before the pattern is stored below, as a break shortens its length.
    if (headRead) attempt([&] { checkBreaks(pattern, unsure); });
    // The player reads a pattern's number from the order as one byte, so the numbers 0..255 are
    // all there are.
    if (tune.patterns.size() >= 256) fail(head.number, "too many patterns");
    // The first pattern of a name wins. Its unsure flags are kept beside it, so a later 'from'
    // takes them over along with the tracks.
    if (!pattern.name.empty() && !tune.findPattern(pattern.name)) {
        unsureTracks[pattern.name] = unsure;
        tune.patterns.push_back(pattern);
    }
    return at;
}

// Options are read as pairs of a word and its value, from the third word on. Faults are thrown,
// and what was read before one stays in pattern, so parsePattern can still use the name.
void Parser::parsePatternHead(const SourceLine& head, Pattern& pattern, std::array<bool, channelCount>& unsure) {
    pattern.name =
        definitionName(head, "pattern", [this](const std::string& name) { return tune.findPattern(name) != nullptr; });
    pattern.sourceLine = head.number;
    bool lengthGiven = false;
    for (std::size_t i = 2; i < head.words.size(); i += 2) {
        // An odd word count leaves the last option without a value; this check keeps i + 1 within
        // the words.
        if (i + 1 >= head.words.size()) fail(head.number, "'" + head.words[i] + "' needs a value");
        if (head.words[i] == "from") {
            const Pattern* base = tune.findPattern(head.words[i + 1]);
            if (!base) fail(head.number, "pattern '" + head.words[i + 1] + "' is not defined (yet)");
            // Only the tracks are copied, not the written flags. A copied track can therefore
            // still be replaced by startTrack, and echo channels are filled again for this
            // pattern.
            pattern.tracks = base->tracks;
            unsure = unsureTracks[base->name];
            // A written length wins wherever it stands: 'length 32 from A' keeps 32 through this
            // test, and 'from A length 32' overwrites the copied length.
            if (!lengthGiven) pattern.length = base->length;
        } else if (head.words[i] == "length") {
            pattern.length = number(head, i + 1, "length", 1, patternLines);
            lengthGiven = true;
        } else {
            fail(head.number, "expected 'pattern NAME [from OTHER] [length N]'");
        }
    }
}

// A channel's first note line in a pattern replaces what the pattern copied for it.
void Parser::startTrack(Pattern& pattern, Cursor& cursor, std::array<bool, channelCount>& unsure, int channel) const {
    const auto c = static_cast<std::size_t>(channel);
    // Later lines of the same channel go on from where the cursor stands, with their entries and
    // instrument untouched.
    if (pattern.written[c]) return;
    pattern.tracks[c].clear();
    pattern.written[c] = true;
    unsure[c] = false;
    cursor.instrument = tune.channels[c].instrument;
}

// One channel's note line: its tokens, then "intended KIND...", the warnings the line means.
void Parser::parseNoteLine(const SourceLine& line, int channel, Pattern& pattern, Cursor& cursor) {
    // Without "intended", mark is the word count, so the test and the loop below do nothing and
    // all words after the channel are tokens. With five words and "intended" at index 3, the
    // tokens are words 1 and 2 and the kind is word 4.
    const auto mark =
        static_cast<std::size_t>(std::find(line.words.begin(), line.words.end(), "intended") - line.words.begin());
    if (mark + 1 == line.words.size()) fail(line.number, "'intended' needs the warnings it means (" + kindList() + ")");
    for (std::size_t i = mark + 1; i < line.words.size(); ++i) {
        if (!warningKinds.count(line.words[i]))
            fail(line.number, "'" + line.words[i] + "' is not a warning (" + kindList() + ")");
        // Kept by source line, which is how Tune::isIntended looks a warning up.
        tune.intended[line.number].insert(line.words[i]);
    }
    tokens(line.words, 1, mark, 0, pattern, channel, cursor, line.number, 0);
}

// Each channel whose tokens ran past the pattern's last line: where it ended, how many lines
// too many, and the token that crossed.
void Parser::reportCrossings(const Pattern& pattern, const std::array<Cursor, channelCount>& cursors,
                             const std::array<bool, channelCount>& unsure) {
    // An unsure channel lost part of a line to a fault, so its end position proves nothing and is
    // not reported.
    const auto crossed = [&](std::size_t c) { return cursors[c].crossing && !unsure[c]; };
    std::array<bool, channelCount> said{};
    for (std::size_t channel = 0; channel < channelCount; ++channel) {
        const Cursor& cursor = cursors[channel];
        if (!crossed(channel) || said[channel]) continue;
        const Cursor::Token& token = *cursor.crossing;
        const int over = cursor.line - pattern.length;
        // The channels of a chord line that cross alike are one fault.
        std::string names = tune.channels[channel].name;
        bool several = false;
        // Looking only at later channels is enough, since earlier ones have already been reported.
        // To count as one fault, channels must share the end line, the source line, the token's
        // start line and its word.
        for (std::size_t other = channel + 1; other < channelCount; ++other) {
            const Cursor& next = cursors[other];
            if (!crossed(other) || next.line != cursor.line || next.crossing->sourceLine != token.sourceLine ||
                next.crossing->startLine != token.startLine || next.crossing->word != token.word)
                continue;
            said[other] = several = true;
            names += "/" + tune.channels[other].name;
        }
        record(CompileError(file, token.sourceLine,
                            (several ? "channels " + names + " end" : "channel " + names + " ends") + " on line " +
                                std::to_string(cursor.line - 1) + " of pattern " + pattern.name + ", " +
                                std::to_string(over) + (over == 1 ? " line" : " lines") + " too many for its " +
                                std::to_string(pattern.length) + " (0.." + std::to_string(pattern.length - 1) + "): '" +
                                token.word + "'" + (token.macro.empty() ? "" : " in macro " + token.macro) +
                                (token.startLine < pattern.length
                                     ? ", from line " + std::to_string(token.startLine) + ", crosses line " +
                                           std::to_string(pattern.length - 1)
                                     : " is the first token past line " + std::to_string(pattern.length - 1) +
                                           " (on line " + std::to_string(token.startLine) + ")")));
    }
}

// A written break ends the pattern on its line: nothing may follow it there or later.
// Channels whose lines are unsure are left out of it.
void Parser::checkBreaks(Pattern& pattern, const std::array<bool, channelCount>& unsure) const {
    std::vector<const std::map<int, Entry>*> sure;
    for (std::size_t c = 0; c < channelCount; ++c)
        if (!unsure[c]) sure.push_back(&pattern.tracks[c]);
    // The earliest break in any sure track decides; -1 means none was found.
    int breakLine = -1;
    for (const auto* track : sure)
        for (const auto& [line, entry] : *track)
            if (entry.effect == effect::patternBreak && (breakLine < 0 || line < breakLine)) breakLine = line;
    if (breakLine < 0) return;
    if (breakLine + 1 < pattern.length && pattern.length != patternLines)
        fail(pattern.sourceLine, "pattern " + pattern.name + " has both a length and an earlier break");
    // Entries after breakLine fail at once and none of the breaks is earlier, so every break
    // counted here is on breakLine itself.
    int breaks = 0;
    for (const auto* track : sure)
        for (const auto& [line, entry] : *track) {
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

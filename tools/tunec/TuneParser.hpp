// The tune parser's state and its parts; each part is defined in the unit named for what it
// parses: Brackets, Instruments, Channels, NoteLines, Chords, Tuplets, Macros, Echo, Patterns,
// Order, and Parser for the directives of the whole file.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Lexing.hpp"
#include "Parser.hpp"
#include "Tune.hpp"

namespace tunec::parsing {

// Repeats within repeats and macros within macros (or within repeats) go at most this deep.
constexpr int maxNesting = 16;
// What one channel's note lines in one pattern may expand to, in characters of tokens (each with
// its space): at most 64 lines take far less, so only repeats and macros of tokens that take no
// line (':N', '@name') reach it. It bounds the compiler's time and memory for a pattern.
constexpr std::size_t maxExpandedText = 16384;

// An atom's parts, head then @instrument, :length and (effect)[*] in any order, each without its
// mark; effect keeps its parentheses and star. Empty when not written. A second effect, and
// whatever else follows an effect, are kept for the fault they make.
struct AtomText {
    std::string head;
    std::string instrument;
    std::string length;
    std::string effect;
    std::string secondEffect;
    std::string stray;
};

AtomText splitAtom(const std::string& word);

// A word that starts a line of the file outside a block: a block that meets one has no 'end'.
bool isDirective(const std::string& word);

// Where a note line writes next on its channel, and what a note takes when it does not say.
struct Cursor {
    int line = 0;
    int defaultLength = 1;
    bool defaultLengthWritten = false;   // a ':N' token set it
    std::string instrument;
    int ownLength = 0;          // the length the last note took from its own ':N', while one-line notes follow it
    int shortAfter = 0;         // how many one-line notes of the default length follow it
    std::size_t expanded = 0;   // characters of tokens expanded on this channel in this pattern
    // The token being placed, and the first one that ran past the pattern's last line.
    struct Token {
        std::string word;
        std::string macro;   // the macro it comes from, if any
        int startLine = 0;   // the pattern line it starts on
        int sourceLine = 0;
    };
    Token placing;
    std::optional<Token> crossing;
};

// A bracketed repeat: where its ']' is and how many times it plays.
struct Group {
    std::size_t close = 0;
    int count = 1;
};

// A line whose head names several channels ("pad1/pad2/pad3") writes them all with the same
// tokens; a chord token ("C4/E4/G4") gives each of them its own part, in the order named.
struct Voicing {
    std::string head;   // the line's head, for messages
    int index = 0;      // the channel being written, counted in the head
    int count = 1;      // the channels the head names
};

// The part of a note token the channel being written plays. In a chord with notes the token's
// instrument and effect are its notes' own: a channel that holds, releases or cuts takes only
// the length.
struct Voice {
    std::string head;
    bool ownsSound = true;   // the token's instrument and effect go to this part
};

struct Parser {
    std::string file;
    Tune tune;
    Voicing voicing;
    std::map<std::string, std::pair<int, std::vector<std::string>>> macros;   // name → (line, words)
    std::map<std::string, int> defineLines;               // every macro of the file, defined yet or not
    std::vector<std::pair<std::string, int>> expanding;   // macros being expanded: name, defining line
    std::vector<CompileError> faults;                     // found so far, each where the parser could go on
    // The channels of each pattern whose lines are not to be trusted: a note line of the channel
    // (or of its echo's source, or of the pattern it was copied from) had a fault, so where its
    // tokens ended says nothing.
    std::map<std::string, std::array<bool, channelCount>> unsureTracks;

    // A fault inside a macro is the same fault at every use of the macro: it is kept once.
    void record(const CompileError& fault) {
        const bool inMacro = std::any_of(defineLines.begin(), defineLines.end(),
                                         [&](const auto& define) { return define.second == fault.line; });
        if (inMacro && std::any_of(faults.begin(), faults.end(),
                                   [&](const CompileError& earlier) { return earlier.line == fault.line; }))
            return;
        faults.push_back(fault);
    }

    // Runs a part of the parse whose fault the parser can go on after: the fault is kept and
    // false returned.
    template <class Part>
    bool attempt(Part part) {
        try {
            part();
            return true;
        } catch (const CompileError& fault) {
            record(fault);
            return false;
        }
    }

    // A fault inside a macro is reported on the macro's own line, with the line that used it.
    [[noreturn]] void fail(int line, const std::string& message) const {
        if (expanding.empty()) throw CompileError(file, line, message);
        std::string where = "in macro " + expanding.back().first;
        for (auto it = expanding.rbegin() + 1; it != expanding.rend(); ++it) where += " inside macro " + it->first;
        throw CompileError(file, expanding.back().second,
                           where + ", used on line " + std::to_string(line) + ": " + message);
    }

    // "(defined: a, b)": the instruments a source may name, for a fault naming one it has not defined.
    std::string definedInstruments() const;
    // The fault for a word no token reads: the likely slip, or the macros there are.
    std::string unreadable(const std::string& word, const std::string& head) const;

    // Marks a macro as being expanded while it lives.
    struct Expanding {
        Expanding(Parser& parser, const std::string& name, int line) : owner(parser) {
            owner.expanding.push_back({name, line});
        }
        ~Expanding() { owner.expanding.pop_back(); }
        Expanding(const Expanding&) = delete;
        Expanding& operator=(const Expanding&) = delete;
        Parser& owner;
    };

    int number(const SourceLine& line, std::size_t index, const std::string& what, int low, int high) const {
        if (index >= line.words.size()) fail(line.number, what + " needs a number");
        auto value = parseInt(line.words[index]);
        if (!value) fail(line.number, what + ": '" + line.words[index] + "' is not a number");
        if (*value < low || *value > high)
            fail(line.number, what + " must be " + std::to_string(low) + ".." + std::to_string(high) + ", not " +
                                  std::to_string(*value));
        return *value;
    }

    int channelIndex(const std::string& word) const {
        if (auto n = parseInt(word); n && *n >= 0 && *n < channelCount) return *n;
        for (int c = 0; c < channelCount; ++c)
            if (!tune.channels[static_cast<std::size_t>(c)].name.empty() &&
                tune.channels[static_cast<std::size_t>(c)].name == word)
                return c;
        return -1;
    }

    // The name a definition line ("instrument NAME ...", "pattern NAME ...") gives, new to the tune.
    template <class IsDefined>
    std::string definitionName(const SourceLine& head, const std::string& kind, IsDefined isDefined) {
        if (head.words.size() < 2 || !isIdentifier(head.words[1])) fail(head.number, kind + " needs a name");
        const std::string& name = head.words[1];
        if (isDefined(name)) fail(head.number, kind + " '" + name + "' is defined twice");
        return name;
    }

    // Brackets: the group opened at words[open], within words[..to); at most `most` repeats, at
    // most maxNesting groups deep, and never empty.
    Group group(const std::vector<std::string>& words, std::size_t open, std::size_t to, int most, int line) const;

    // Instruments
    void parseOperator(const SourceLine& line, Operator& op, std::array<bool, 5>& given);
    std::size_t parseInstrument(const std::vector<SourceLine>& lines, std::size_t at);
    bool parseInstrumentHead(const SourceLine& head, Instrument& instrument);

    // Channels
    void parseChannel(const SourceLine& line);

    // Note lines
    std::pair<std::uint8_t, std::uint8_t> parseEffect(const std::string& group, int line) const;
    void place(Pattern& pattern, int channel, Cursor& cursor, const Entry& entry);
    void atom(const std::string& word, int transpose, Pattern& pattern, int channel, Cursor& cursor, int line);
    void noteLengthRun(int channel, Cursor& cursor, const Entry& entry, const AtomText& parts, int length, int line);
    void note(const AtomText& parts, const std::string& word, int transpose, Pattern& pattern, int channel,
              Cursor& cursor, int line);
    void tokens(const std::vector<std::string>& words, std::size_t from, std::size_t to, int transpose,
                Pattern& pattern, int channel, Cursor& cursor, int line, int depth);

    // Chords: the head's channels, the part of a chord token the channel being written plays, and
    // a line that writes several channels.
    std::vector<int> headChannels(const SourceLine& line) const;
    Voice voicePart(const std::string& head, int line) const;
    void chordLine(const SourceLine& line, Pattern& pattern, std::array<Cursor, channelCount>& cursors,
                   std::array<bool, channelCount>& unsure);

    // Tuplets: "{ ... }:L", the group opened at words[open], its tokens sharing L lines evenly;
    // returns where it closes.
    std::size_t tuplet(const std::vector<std::string>& words, std::size_t open, std::size_t to, int transpose,
                       Pattern& pattern, int channel, Cursor& cursor, int line, int depth);

    // Macros
    std::optional<std::pair<std::string, int>> findMacro(const std::string& word) const;
    void parseDefine(const SourceLine& line);

    // Echo
    std::string echoInstrument(const std::string& base, const Channel& channel);
    std::optional<Entry> echoOf(const Entry& source, const Channel& echo);
    void fillEcho(Pattern& pattern, int channel);
    std::optional<std::map<int, Entry>> echoTail(const Pattern& pattern, int channel);
    void carryEchoTails();
    void releaseDroppedEchoes(int channel, const std::set<std::size_t>& cleanly);

    // Patterns
    std::size_t parsePattern(const std::vector<SourceLine>& lines, std::size_t at);
    void parsePatternHead(const SourceLine& head, Pattern& pattern, std::array<bool, channelCount>& unsure);
    void startTrack(Pattern& pattern, Cursor& cursor, std::array<bool, channelCount>& unsure, int channel) const;
    void parseNoteLine(const SourceLine& line, int channel, Pattern& pattern, Cursor& cursor);
    void reportCrossings(const Pattern& pattern, const std::array<Cursor, channelCount>& cursors,
                         const std::array<bool, channelCount>& unsure);
    void checkBreaks(Pattern& pattern, const std::array<bool, channelCount>& unsure) const;

    // Order
    void parseOrder(const SourceLine& line);
    void expandOrder(const SourceLine& line, std::size_t from, std::size_t to);

    // The whole file
    void parse(const std::string& text);
    void warnSpeedsUnderGroove();
};

}   // namespace tunec::parsing

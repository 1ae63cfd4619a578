// A channel's note line in a pattern: notes, holds, key-offs, lengths, effects, repeats and macro uses.
#include "TuneParser.hpp"

#include <algorithm>
#include <cctype>
#include <sstream>
#include <string_view>

#include "music/PlayerRules.hpp"

namespace tunec::parsing {
namespace {

// The module's octaves hold C# up to the C above B, so a C belongs to the octave below its name.
bool noteFitsChip(int semitone) {
    // Semitone 12 (C1) divides evenly, so it falls in octave 0, while 13 (C#1) starts octave 1.
    // The top is 96 (C8), which lands in octave 7; 97 gives octave 8 and is refused.
    int octave = semitone % 12 == 0 ? semitone / 12 - 1 : semitone / 12;
    // The test for a positive semitone can't be dropped: C++ division truncates toward zero, so a
    // note transposed down to -5 would otherwise come out as octave 0 and pass.
    return semitone > 0 && octave >= 0 && octave <= 7;
}

}   // namespace

// Cuts a token at its marks, which may come in any order: "C4@lead:8(up 3)*" gives head "C4",
// instrument "lead", length "8" and effect "(up 3)*". Nothing is checked here; note() does that. A
// word with no mark is all head, since the search then yields npos and the loop never runs.
AtomText splitAtom(const std::string& word) {
    static constexpr const char* marks = "@:(";
    AtomText parts;
    std::size_t at = word.find_first_of(marks);
    parts.head = word.substr(0, at);
    while (at < word.size()) {
        const char mark = word[at];
        std::size_t end = 0;
        if (mark == '(') {
            end = word.find(')', at);
            end = end == std::string::npos ? word.size() : end + 1;
            // The '*' stays inside the effect's text, where note() finds it as the last character.
            if (end < word.size() && word[end] == '*') ++end;
            (parts.effect.empty() ? parts.effect : parts.secondEffect) += word.substr(at, end - at);
            // After a bracketed effect only another mark may follow. In "C4(up 3)x" the "x"
            // becomes the stray part, which note() reports, and the splitting ends there.
            if (end < word.size() && std::string_view(marks).find(word[end]) == std::string_view::npos) {
                parts.stray = word.substr(end);
                break;
            }
        } else {
            // The search starts one past the mark so that it doesn't find the same mark again.
            // With no further mark it returns npos, and min() turns that into the end of the word.
            end = std::min(word.find_first_of(marks, at + 1), word.size());
            (mark == '@' ? parts.instrument : parts.length) = word.substr(at + 1, end - at - 1);
        }
        at = end;
    }
    return parts;
}

// Turns the text between the brackets, such as "vol 40", into the effect code and parameter byte
// an entry stores. The checks rely on fail() not returning: the value is dereferenced right after
// them, and no return follows the last one.
std::pair<std::uint8_t, std::uint8_t> Parser::parseEffect(const std::string& group, int line) const {
    std::istringstream in(group);
    std::string name;
    in >> name;
    std::string valueText;
    bool hasValue = static_cast<bool>(in >> valueText);
    std::string extra;
    if (in >> extra)
        fail(line, "'(" + group + ")' is more than an effect's name and value: a channel takes one effect a line");
    auto value = hasValue ? parseInt(valueText) : std::optional<int>{};
    if (hasValue && !value) fail(line, "effect value '" + valueText + "' is not a number");
    // Checks the range while the value is still an int. Narrowed first, 300 would wrap to 44 and
    // pass as a valid byte.
    auto need = [&](int low, int high) -> std::uint8_t {
        if (!value) fail(line, "effect '" + name + "' needs a value");
        if (*value < low || *value > high)
            fail(line, "effect '" + name + "' takes " + std::to_string(low) + ".." + std::to_string(high) + ", not " +
                           std::to_string(*value));
        return static_cast<std::uint8_t>(*value);
    };
    if (name == "up") return {effect::slideUp, need(1, 127)};
    if (name == "down") return {effect::slideDown, need(1, 127)};
    // The only effect whose value may be left out. It then stores 0, the same parameter that
    // note() gives the continuation lines of a "porta" with '*'.
    if (name == "porta") return {effect::toneSlide, value ? need(0, 127) : std::uint8_t{0}};
    // Fade and swell share one effect code, and the side of the centre tells them apart: "fade 5"
    // stores 5, "swell 5" stores the centre plus 5. Stopping one step short of the centre keeps
    // the fade range from reaching it.
    constexpr int slideSteps = music::volumeSlideCentre - 1;   // the most a slide moves a tick, either way
    if (name == "fade") return {effect::volumeSlide, need(1, slideSteps)};
    if (name == "swell")
        return {effect::volumeSlide, static_cast<std::uint8_t>(music::volumeSlideCentre + need(1, slideSteps))};
    if (name == "vol") return {effect::setVolume, need(0, music::maxVolume)};
    if (name == "speed") return {effect::setSpeed, need(1, 255)};
    if (name == "break") return {effect::patternBreak, need(0, 63)};
    fail(line, "unknown effect '" + name + "' (up, down, porta, fade, swell, vol, speed, break)");
}

// What a word that is no token is taken for, and what to write instead.
std::string Parser::unreadable(const std::string& word, const std::string& head) const {
    std::string name = head;
    // Takes off a transposition, so that "riff+12" is looked up as "riff". The sign must have a
    // name before it and a number after it; otherwise the word is left whole.
    if (std::size_t sign = name.find_last_of("+-");
        sign != std::string::npos && sign > 0 && parseInt(name.substr(sign + 1)))
        name.erase(sign);
    // Catches "c#4" written for "C#4". A name that some 'define' uses is exempt, since there the
    // writer may well have meant the macro.
    if (!name.empty() && std::islower(static_cast<unsigned char>(name[0]))) {
        std::string capital = name;
        capital[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(capital[0])));
        if (parseNoteName(capital) && !defineLines.count(name))
            return "cannot read '" + word + "': a note's letter is a capital ('" + capital + "')";
    }
    if (name.size() > 1 && name[0] == 'x' && parseInt(name.substr(1)))
        return "cannot read '" + word + "': a repeat count goes against its bracket, without a space (']" + name + "')";
    // A capital first and a digit last, as in "H4", looks like a mistyped note, so it gets the
    // note syntax instead of a message about an unknown macro, unless a 'define' has that name.
    const bool noteLike = !name.empty() && std::isupper(static_cast<unsigned char>(name[0])) &&
                          std::isdigit(static_cast<unsigned char>(name.back()));
    if (!isIdentifier(name) || (noteLike && !defineLines.count(name)))
        return "cannot read '" + word +
               "' (a note is a letter A..G, '#' or 'b', an octave: C#4; or '-', 'off', 'cut', ':N', "
               "'@instrument' or a macro)";
    if (auto later = defineLines.find(name); later != defineLines.end())
        return "macro '" + name + "' is used before line " + std::to_string(later->second) +
               " defines it: move its 'define' above the pattern";
    std::string known;
    for (const auto& [macro, definition] : macros) known += (known.empty() ? "" : ", ") + macro;
    return "no macro '" + name + "'" + (known.empty() ? " (none is defined yet)" : " (defined: " + known + ")") +
           ", and it is not a note (C#4), '-', 'off' or 'cut'";
}

// Returns a tail for an error message, with its own leading space, so callers append it straight
// after "is not defined".
std::string Parser::definedInstruments() const {
    std::string names;
    for (const Instrument& instrument : tune.instruments) {
        if (instrument.name.find('~') != std::string::npos) continue;   // an echo's copy
        names += (names.empty() ? "" : ", ") + instrument.name;
    }
    return names.empty() ? " (none is defined yet)" : " (defined: " + names + ")";
}

// Puts one line's entry at the cursor and moves the cursor on by that line.
// Past the pattern's last line nothing is stored: the lines are counted on, and the first token
// that crossed is reported when the pattern ends, with how far the channel ran.
void Parser::place(Pattern& pattern, int channel, Cursor& cursor, const Entry& entry) {
    if (cursor.line >= pattern.length) {
        // Only the first crossing is kept. It is copied from cursor.placing, so note() has to fill
        // that in before it calls here.
        if (!cursor.crossing) cursor.crossing = cursor.placing;
    } else if (entry.kind != Entry::Kind::effectOnly || entry.effect != effect::none) {
        // A hold with no effect fails the test above and leaves no entry, so its line is simply
        // absent from the track.
        pattern.tracks[static_cast<std::size_t>(channel)][cursor.line] = entry;
    }
    ++cursor.line;
}

// Words starting with '@' or ':' only change the cursor for the tokens after them and take up no
// line. Anything else goes on to note(), which also reports words that can't be read.
void Parser::atom(const std::string& word, int transpose, Pattern& pattern, int channel, Cursor& cursor, int line) {
    if (word[0] == '@') {
        std::string name = word.substr(1);
        if (!tune.findInstrument(name)) fail(line, "instrument '" + name + "' is not defined" + definedInstruments());
        cursor.instrument = name;
        return;
    }
    if (word[0] == ':') {
        auto length = parseInt(word.substr(1));
        if (!length || *length < 1 || *length > patternLines) {
            fail(line, "length '" + word + "' must be 1.." + std::to_string(patternLines));
        }
        cursor.defaultLength = *length;
        // Tells noteLengthRun() that one-line notes from here on are intended, which keeps its
        // warning quiet.
        cursor.defaultLengthWritten = true;
        return;
    }
    note(splitAtom(word), word, transpose, pattern, channel, cursor, line);
}

// A note, hold, off or cut with its optional instrument, length and effect.
void Parser::note(const AtomText& parts, const std::string& word, int transpose, Pattern& pattern, int channel,
                  Cursor& cursor, int line) {
    // In a chord each channel reads the same token but keeps its own part of the head. A part that
    // doesn't own its sound drops the written instrument here and, unless the effect is tune-wide,
    // the effect further down.
    const Voice voice = voicePart(parts.head, line);
    const std::string& head = voice.head;
    const std::string instrument = voice.ownsSound ? parts.instrument : std::string{};
    if (!instrument.empty() && !tune.findInstrument(instrument))
        fail(line, "instrument '" + instrument + "' is not defined" + definedInstruments());
    // The token's own length wins over the cursor's default and leaves that default untouched.
    int length = cursor.defaultLength;
    if (!parts.length.empty()) {
        auto value = parseInt(parts.length);
        if (!value || *value < 1 || *value > patternLines) {
            fail(line, "length in '" + word + "' must be 1.." + std::to_string(patternLines));
        }
        length = *value;
    }
    if (!parts.secondEffect.empty()) {
        const std::string second = "'" + parts.secondEffect + "'";
        // A one-line token has no second line of its own to move the effect to, and length - 1
        // below would suggest a hold of 0 lines. For "C4:4(up 3)(vol 40)" the other message
        // proposes "C4:1(up 3) -:3(vol 40)".
        if (length == 1)
            fail(line, "'" + word + "' has two effects, and a channel takes one a line: put " + second +
                           " on the token on the next line (a hold '-:1" + parts.secondEffect +
                           "' if nothing new starts there)");
        const std::string first = parts.head + (instrument.empty() ? "" : "@" + instrument) + ":1" + parts.effect;
        fail(line, "'" + word + "' has two effects, and a channel takes one a line: put " + second +
                       " on the next line, as in '" + first + " -:" + std::to_string(length - 1) + parts.secondEffect +
                       "'");
    }
    if (!parts.stray.empty()) fail(line, "unexpected '" + parts.stray + "' after the effect in '" + word + "'");
    std::optional<std::pair<std::uint8_t, std::uint8_t>> fx;
    bool everyLine = false;
    if (!parts.effect.empty()) {
        std::size_t close = parts.effect.find(')');
        // Parsed even where this channel won't store the effect, because the checks on '*' and on
        // tune-wide effects below need its code.
        fx = parseEffect(parts.effect.substr(1, close - 1), line);
        everyLine = parts.effect.back() == '*';
    }
    // everyLine is set only together with fx, so fx can be dereferenced here without a test of its
    // own.
    if (everyLine && fx->first != effect::slideUp && fx->first != effect::slideDown && fx->first != effect::toneSlide &&
        fx->first != effect::volumeSlide)
        fail(line, "only slides (up, down, porta, fade, swell) can go on with '*'");
    Entry entry;
    entry.sourceLine = line;
    // A speed or a break is the whole tune's: a chord line writes it once, on its first channel,
    // whatever that channel's part (a hold carries it as well as a note).
    const bool tuneWide = fx && (fx->first == effect::setSpeed || fx->first == effect::patternBreak);
    if (fx && (tuneWide ? voicing.index == 0 : voice.ownsSound)) {
        entry.effect = fx->first;
        entry.parameter = fx->second;
    }
    if (head == "-" || head == ".") {
        if (!instrument.empty()) fail(line, "a hold names no instrument");
        entry.kind = Entry::Kind::effectOnly;
    } else if (head == "off" || head == "cut") {
        entry.kind = Entry::Kind::keyOff;
        if (head == "cut") {
            if (!instrument.empty()) fail(line, "'cut' always uses the silent instrument");
            // A cut is a key-off that also switches to the silent instrument, whereas "off"
            // carries an instrument only if one was written.
            entry.instrument = silentInstrument;
        } else {
            entry.instrument = instrument;
        }
    } else if (auto semitone = parseNoteName(head)) {
        entry.kind = Entry::Kind::note;
        entry.semitone = *semitone + transpose;
        // Keeps the letter and accidental as written, so that messages can name the note in the
        // same spelling after it has been transposed.
        entry.spelling = {head[0], static_cast<std::int8_t>(head[1] == '#' ? 1 : head[1] == 'b' ? -1 : 0)};
        if (!noteFitsChip(entry.semitone))
            fail(line, "note " + noteName(entry.semitone, entry.spelling) + " is outside C#0..C8" +
                           (transpose != 0 ? " (" + head + " transposed by " + std::to_string(transpose) + ")" : ""));
        entry.instrument = instrument.empty() ? cursor.instrument : instrument;
        if (entry.instrument.empty()) fail(line, "no instrument for this note: name one with @ or on the channel line");
        // Cleared only after the check above, so a slide target still needs an instrument in
        // effect even though it stores none.
        if (entry.effect == effect::toneSlide) entry.instrument.clear();   // a target restarts nothing
    } else {
        fail(line, unreadable(word, head));
    }
    noteLengthRun(channel, cursor, entry, parts, length, line);
    // Set once for the whole token, with the line it starts on. If an 8-line note crosses the
    // pattern's end at its fifth line, the report still names the note and its start.
    cursor.placing = {word, expanding.empty() ? std::string{} : expanding.back().first, cursor.line, line};
    place(pattern, channel, cursor, entry);
    Entry continued;
    continued.sourceLine = line;
    continued.effect = entry.effect;
    continued.parameter = entry.effect == effect::toneSlide ? 0 : entry.parameter;
    // The first line is already placed, so the count starts at 1: a length of 8 moves the cursor 8
    // lines in all. The calls are needed without '*' too, since place() is what advances the
    // cursor.
    for (int i = 1; i < length; ++i) {
        place(pattern, channel, cursor, everyLine ? continued : Entry{});
    }
}

// A length written on a note binds to that note only: "G#5:8 G#5 A5" plays one long note and
// then one-line notes. Two notes of a default length of one line, which no ':N' set, right after
// a note with its own longer length are reported on a melodic channel.
void Parser::noteLengthRun(int channel, Cursor& cursor, const Entry& entry, const AtomText& parts, int length,
                           int line) {
    const Channel& owner = tune.channels[static_cast<std::size_t>(channel)];
    // A hold, a key-off or a drum channel ends the watch, so "G#5:8 - A5 A5" gives no warning.
    if (entry.kind != Entry::Kind::note || owner.role == "drums") {
        cursor.ownLength = 0;
        return;
    }
    if (!parts.length.empty()) {
        // A written length above 1 starts the watch, and a written ":1" ends it, since the short
        // note is then plainly meant.
        cursor.ownLength = length > 1 ? length : 0;
        cursor.shortAfter = 0;
        return;
    }
    if (cursor.ownLength == 0 || length != 1 || cursor.defaultLengthWritten) {
        cursor.ownLength = 0;
        return;
    }
    // Equality makes it warn once a run: in "G#5:8 A5 B5 C6" the count reaches 2 at B5, and C6
    // takes it to 3 in silence.
    if (++cursor.shortAfter == 2)
        tune.warnings.push_back(
            {"blips", line,
             "channel " + owner.name + ": a note " + std::to_string(cursor.ownLength) +
                 " lines long is followed by notes one line long (a length binds to its own note only: "
                 "write ':" +
                 std::to_string(cursor.ownLength) + "' before the notes, or ':1' if the run is meant)"});
}

// Reads words from 'from' up to but not including 'to', calling itself for repeats and macro
// bodies. All levels share one cursor, so an '@name' or ':N' inside a macro stays in effect after
// it.
void Parser::tokens(const std::vector<std::string>& words, std::size_t from, std::size_t to, int transpose,
                    Pattern& pattern, int channel, Cursor& cursor, int line, int depth) {
    if (depth > maxNesting) fail(line, "macros nest too deep (a macro uses itself?)");
    for (std::size_t i = from; i < to; ++i) {
        const std::string& word = words[i];
        // Counts every visit to a token, not just its text in the source: ':4' inside three nested
        // repeats of 10 is visited 1000 times and adds 3000 characters. Lines alone wouldn't bound
        // this, as such tokens take none.
        cursor.expanded += word.size() + 1;
        // Said at the line whose tokens expand so, whichever macro they had reached.
        if (cursor.expanded > maxExpandedText)
            throw CompileError(file, line,
                               "channel " + tune.channels[static_cast<std::size_t>(channel)].name +
                                   " expands to more than " + std::to_string(maxExpandedText) +
                                   " characters of tokens in pattern " + pattern.name +
                                   " (a repeat of tokens that take no line, like ':N' or '@name'?)");
        if (word == "[") {
            const Group repeat = group(words, i, to, patternLines, line);
            for (int k = 0; k < repeat.count; ++k)
                tokens(words, i + 1, repeat.close, transpose, pattern, channel, cursor, line, depth + 1);
            // Leaves i on the closing bracket, and the loop's own step then moves past it. A ']'
            // met by this loop therefore has no partner.
            i = repeat.close;
        } else if (word[0] == ']') {
            fail(line, "']' without '['");
        } else if (word == "{") {
            i = tuplet(words, i, to, transpose, pattern, channel, cursor, line, depth);
        } else if (word[0] == '}') {
            fail(line, "'}' without '{'");
        } else if (word[0] == '(') {
            // Quotes the preceding token in the suggested spelling; at the start, or next to a
            // bracket, there is none to quote and "E4" stands in as a sample.
            const std::string before = i > from && words[i - 1] != "[" && words[i - 1][0] != ']' ? words[i - 1] : "E4";
            fail(line,
                 "'" + word +
                     "' stands apart: an effect is written against its note, hold, off or cut, without a space ('" +
                     before + word + "')");
        } else if (auto macro = findMacro(word)) {
            const auto& [defined, body] = macros.at(macro->first);
            const Expanding inside(*this, macro->first, defined);
            // Transpositions add up: a macro used at +5 whose body uses another at +7 plays the
            // inner notes 12 semitones up.
            tokens(body, 0, body.size(), transpose + macro->second, pattern, channel, cursor, line, depth + 1);
        } else if (auto sound = findMacro(word.substr(0, word.find_first_of(":(")))) {
            // A one-note macro with its own length or effect: "K:4", "H(vol 40)"; the use's parts win.
            const auto& [defined, body] = macros.at(sound->first);
            const Expanding inside(*this, sound->first, defined);
            // A length or an effect has to land on one note, so bodies that are groups, settings
            // or further macros are refused.
            if (body.size() != 1 || findMacro(body[0]) || body[0][0] == '[' || body[0][0] == ':' || body[0][0] == '@')
                fail(line, "only a macro of a single note can take a length or an effect ('" + word + "')");
            AtomText parts = splitAtom(body[0]);
            AtomText use = splitAtom(word);
            // With K defined as "C2@kick:2(vol 50)", "K:4" changes the length to 4 and keeps the
            // instrument and the effect.
            if (!use.length.empty()) parts.length = use.length;
            if (!use.effect.empty()) parts.effect = use.effect;
            note(parts, word, transpose + sound->second, pattern, channel, cursor, line);
        } else {
            atom(word, transpose, pattern, channel, cursor, line);
        }
    }
}

}   // namespace tunec::parsing

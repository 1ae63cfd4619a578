// A channel's note line in a pattern: notes, holds, key-offs, lengths, effects, repeats and macro uses.
#include "TuneParser.hpp"

#include <sstream>

namespace tunec::parsing {
namespace {

// The module's octaves hold C# up to the C above B, so a C belongs to the octave below its name.
bool noteFitsChip(int semitone) {
    int octave = semitone % 12 == 0 ? semitone / 12 - 1 : semitone / 12;
    return semitone > 0 && octave >= 0 && octave <= 7 && semitone < 12 * 8;
}

}  // namespace

AtomText splitAtom(const std::string& word) {
    AtomText parts;
    std::size_t at = word.find_first_of("@:(");
    parts.head = word.substr(0, at);
    while (at < word.size()) {
        char mark = word[at];
        if (mark == '(') {
            parts.effect = word.substr(at);
            break;
        }
        std::size_t end = word.find_first_of(mark == '@' ? ":(" : "@(", at + 1);
        std::string text = word.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
        (mark == '@' ? parts.instrument : parts.length) = text;
        at = end;
    }
    return parts;
}

std::pair<std::uint8_t, std::uint8_t> Parser::parseEffect(const std::string& group, int line) const {
    std::istringstream in(group);
    std::string name;
    in >> name;
    std::string valueText;
    bool hasValue = static_cast<bool>(in >> valueText);
    std::string extra;
    if (in >> extra) fail(line, "one effect per entry: '(" + group + ")'");
    auto value = hasValue ? parseInt(valueText) : std::optional<int>{};
    if (hasValue && !value) fail(line, "effect value '" + valueText + "' is not a number");
    auto need = [&](int low, int high) -> std::uint8_t {
        if (!value) fail(line, "effect '" + name + "' needs a value");
        if (*value < low || *value > high)
            fail(line, "effect '" + name + "' takes " + std::to_string(low) + ".." + std::to_string(high) + ", not " +
                           std::to_string(*value));
        return static_cast<std::uint8_t>(*value);
    };
    if (name == "up") return {effect::slideUp, need(1, 127)};
    if (name == "down") return {effect::slideDown, need(1, 127)};
    if (name == "porta") return {effect::toneSlide, value ? need(0, 127) : std::uint8_t{0}};
    if (name == "fade") return {effect::volumeSlide, need(1, 49)};
    if (name == "swell") return {effect::volumeSlide, static_cast<std::uint8_t>(50 + need(1, 49))};
    if (name == "vol") return {effect::setVolume, need(0, 63)};
    if (name == "speed") return {effect::setSpeed, need(1, 255)};
    if (name == "break") return {effect::patternBreak, need(0, 63)};
    fail(line, "unknown effect '" + name + "' (up, down, porta, fade, swell, vol, speed, break)");
}

// Puts one line's entry at the cursor and moves the cursor on by that line.
void Parser::place(Pattern& pattern, int channel, Cursor& cursor, const Entry& entry, int sourceLine) {
    if (cursor.line >= pattern.length)
        fail(sourceLine, "channel " + tune.channels[static_cast<std::size_t>(channel)].name + " runs past line " +
                             std::to_string(pattern.length - 1) + " of pattern " + pattern.name);
    if (entry.kind != Entry::Kind::effectOnly || entry.effect != effect::none)
        pattern.tracks[static_cast<std::size_t>(channel)][cursor.line] = entry;
    ++cursor.line;
}

void Parser::atom(const std::string& word, int transpose, Pattern& pattern, int channel, Cursor& cursor, int line) {
    if (word[0] == '@') {
        std::string name = word.substr(1);
        if (!tune.findInstrument(name)) fail(line, "instrument '" + name + "' is not defined");
        cursor.instrument = name;
        return;
    }
    if (word[0] == ':') {
        auto length = parseInt(word.substr(1));
        if (!length || *length < 1 || *length > patternLines) {
            fail(line, "length '" + word + "' must be 1.." + std::to_string(patternLines));
        }
        cursor.defaultLength = *length;
        cursor.defaultLengthWritten = true;
        return;
    }
    note(splitAtom(word), word, transpose, pattern, channel, cursor, line);
}

// A note, hold, off or cut with its optional instrument, length and effect.
void Parser::note(const AtomText& parts, const std::string& word, int transpose, Pattern& pattern, int channel, Cursor& cursor,
                  int line) {
    const std::string& head = parts.head;
    std::string instrument = parts.instrument;
    if (!instrument.empty() && !tune.findInstrument(instrument)) fail(line, "instrument '" + instrument + "' is not defined");
    int length = cursor.defaultLength;
    if (!parts.length.empty()) {
        auto value = parseInt(parts.length);
        if (!value || *value < 1 || *value > patternLines) {
            fail(line, "length in '" + word + "' must be 1.." + std::to_string(patternLines));
        }
        length = *value;
    }
    std::optional<std::pair<std::uint8_t, std::uint8_t>> fx;
    bool everyLine = false;
    if (!parts.effect.empty()) {
        std::size_t close = parts.effect.find(')');
        fx = parseEffect(parts.effect.substr(1, close - 1), line);
        std::string after = parts.effect.substr(close + 1);
        everyLine = after == "*";
        if (!after.empty() && !everyLine)
            fail(line, "unexpected '" + after + "' after the effect in '" + word + "'");
    }
    Entry entry;
    entry.sourceLine = line;
    if (fx) {
        entry.effect = fx->first;
        entry.parameter = fx->second;
    }
    if (everyLine && entry.effect != effect::slideUp && entry.effect != effect::slideDown &&
        entry.effect != effect::toneSlide && entry.effect != effect::volumeSlide)
        fail(line, "only slides (up, down, porta, fade, swell) can go on with '*'");
    if (head == "-" || head == ".") {
        if (!instrument.empty()) fail(line, "a hold names no instrument");
        entry.kind = Entry::Kind::effectOnly;
    } else if (head == "off" || head == "cut") {
        entry.kind = Entry::Kind::keyOff;
        if (head == "cut") {
            if (!instrument.empty()) fail(line, "'cut' always uses the silent instrument");
            entry.instrument = silentInstrument;
        } else {
            entry.instrument = instrument;
        }
    } else if (auto semitone = parseNoteName(head)) {
        entry.kind = Entry::Kind::note;
        entry.semitone = *semitone + transpose;
        if (!noteFitsChip(entry.semitone))
            fail(line, "note " + noteName(entry.semitone) + " is outside C#0..C8");
        entry.instrument = instrument.empty() ? cursor.instrument : instrument;
        if (entry.instrument.empty())
            fail(line, "no instrument for this note: name one with @ or on the channel line");
        if (entry.effect == effect::toneSlide) entry.instrument.clear();   // a target restarts nothing
    } else {
        fail(line, "cannot read '" + word + "' (a note like C#4, '-', 'off', 'cut', '@instrument' or a macro)");
    }
    noteLengthRun(channel, cursor, entry, parts, length, line);
    place(pattern, channel, cursor, entry, line);
    Entry continued;
    continued.sourceLine = line;
    continued.effect = entry.effect;
    continued.parameter = entry.effect == effect::toneSlide ? 0 : entry.parameter;
    for (int i = 1; i < length; ++i) {
        place(pattern, channel, cursor, everyLine ? continued : Entry{}, line);
    }
}

// A length written on a note binds to that note only: "G#5:8 G#5 A5" plays one long note and
// then one-line notes. Two notes of a default length of one line, which no ':N' set, right after
// a note with its own longer length are reported on a melodic channel.
void Parser::noteLengthRun(int channel, Cursor& cursor, const Entry& entry, const AtomText& parts, int length, int line) {
    const Channel& owner = tune.channels[static_cast<std::size_t>(channel)];
    if (entry.kind != Entry::Kind::note || owner.role == "drums") {
        cursor.ownLength = 0;
        return;
    }
    if (!parts.length.empty()) {
        cursor.ownLength = length > 1 ? length : 0;
        cursor.shortAfter = 0;
        return;
    }
    if (cursor.ownLength == 0 || length != 1 || cursor.defaultLengthWritten) {
        cursor.ownLength = 0;
        return;
    }
    if (++cursor.shortAfter == 2)
        tune.warnings.push_back({"blips", line,
                                 "channel " + owner.name + ": a note " + std::to_string(cursor.ownLength) +
                                     " lines long is followed by notes one line long (a length binds to its own note only: "
                                     "write ':" + std::to_string(cursor.ownLength) + "' before the notes, or ':1' if the run is meant)"});
}

void Parser::tokens(const std::vector<std::string>& words, std::size_t from, std::size_t to, int transpose, Pattern& pattern,
                    int channel, Cursor& cursor, int line, int depth) {
    if (depth > maxMacroDepth) fail(line, "macros nest too deep (a macro uses itself?)");
    for (std::size_t i = from; i < to; ++i) {
        const std::string& word = words[i];
        if (word == "[") {
            const Group repeat = group(words, i, to, patternLines, line);
            for (int k = 0; k < repeat.count; ++k) tokens(words, i + 1, repeat.close, transpose, pattern, channel, cursor, line, depth + 1);
            i = repeat.close;
        } else if (word[0] == ']') {
            fail(line, "']' without '['");
        } else if (auto macro = findMacro(word)) {
            const auto& body = macros.at(macro->first).second;
            tokens(body, 0, body.size(), transpose + macro->second, pattern, channel, cursor, line, depth + 1);
        } else if (auto sound = findMacro(word.substr(0, word.find_first_of(":(")))) {
            // A one-note macro with its own length or effect: "K:4", "H(vol 40)"; the use's parts win.
            const auto& body = macros.at(sound->first).second;
            if (body.size() != 1 || findMacro(body[0]) || body[0][0] == '[' || body[0][0] == ':' || body[0][0] == '@')
                fail(line, "only a macro of a single note can take a length or an effect ('" + word + "')");
            AtomText parts = splitAtom(body[0]);
            AtomText use = splitAtom(word);
            if (!use.length.empty()) parts.length = use.length;
            if (!use.effect.empty()) parts.effect = use.effect;
            note(parts, word, transpose + sound->second, pattern, channel, cursor, line);
        } else {
            atom(word, transpose, pattern, channel, cursor, line);
        }
    }
}

}  // namespace tunec::parsing

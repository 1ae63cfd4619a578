// The tune language: line-oriented directives, instrument and pattern blocks, and per-channel
// note lines made of tokens (notes, holds, key-offs, repeats, macros, effects by name).
#include "Parser.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <sstream>

namespace tunec {
namespace {

constexpr int maxMacroDepth = 16;

struct SourceLine {
    int number = 0;
    std::vector<std::string> words;   // split at white space, quotes and effect groups kept whole
    std::string rest(std::size_t from) const {
        std::string text;
        for (std::size_t i = from; i < words.size(); ++i) {
            if (!text.empty()) text += ' ';
            text += words[i];
        }
        return text;
    }
};

bool isIdentifier(const std::string& word) {
    if (word.empty() || !(std::isalpha(static_cast<unsigned char>(word[0])) || word[0] == '_')) return false;
    return std::all_of(word.begin(), word.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '\'';
    });
}

std::optional<int> parseInt(const std::string& word) {
    int value = 0;
    auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (error != std::errc{} || end != word.data() + word.size()) return std::nullopt;
    return value;
}

// Splits one source line into words. ';' starts a comment outside quotes; "..." is one word
// (without its quotes); a '(' group runs to its ')' and stays attached to the word before it;
// '[' and ']' stand alone, and ']' takes a directly following repeat count ("]x4").
std::vector<std::string> splitWords(const std::string& text, const std::string& file, int line) {
    std::vector<std::string> words;
    std::string word;
    auto flush = [&] {
        if (!word.empty()) words.push_back(word);
        word.clear();
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == ';') break;
        if (c == '"') {
            flush();
            std::size_t close = text.find('"', i + 1);
            if (close == std::string::npos) throw CompileError(file, line, "unterminated quoted text");
            words.push_back("\"" + text.substr(i + 1, close - i - 1));
            i = close;
        } else if (c == '(') {
            std::size_t close = text.find(')', i);
            if (close == std::string::npos) throw CompileError(file, line, "'(' without ')'");
            word += text.substr(i, close - i + 1);
            i = close;
        } else if (c == '[') {
            flush();
            words.push_back("[");
        } else if (c == ']') {
            flush();
            word = "]";
            while (i + 1 < text.size() && !std::isspace(static_cast<unsigned char>(text[i + 1])) && text[i + 1] != ';')
                word += text[++i];
            flush();
        } else if (std::isspace(static_cast<unsigned char>(c))) {
            flush();
        } else {
            word += c;
        }
    }
    flush();
    return words;
}

// Note names: letter A..G, optional '#' or 'b', scientific octave (A4 = the A near 440 Hz).
std::optional<int> parseNoteName(const std::string& word) {
    static constexpr std::array<int, 7> letterClass{9, 11, 0, 2, 4, 5, 7};   // A B C D E F G
    if (word.size() < 2 || word[0] < 'A' || word[0] > 'G') return std::nullopt;
    int pitchClass = letterClass[static_cast<std::size_t>(word[0] - 'A')];
    std::size_t at = 1;
    if (word[at] == '#') {
        ++pitchClass;
        ++at;
    } else if (word[at] == 'b') {
        --pitchClass;
        ++at;
    }
    if (at + 1 != word.size() || !std::isdigit(static_cast<unsigned char>(word[at]))) return std::nullopt;
    return 12 * (word[at] - '0') + pitchClass;
}

std::string noteName(int semitone) {
    static constexpr std::array<const char*, 12> names{"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    return std::string(names[static_cast<std::size_t>(((semitone % 12) + 12) % 12)]) +
           std::to_string(semitone >= 0 ? semitone / 12 : -1);
}

// The module's octaves hold C# up to the C above B, so a C belongs to the octave below its name.
bool noteFitsChip(int semitone) {
    int octave = semitone % 12 == 0 ? semitone / 12 - 1 : semitone / 12;
    return semitone > 0 && octave >= 0 && octave <= 7 && semitone < 12 * 8;
}

// An atom's parts, head[@instrument][:length][(effect)[*]], each without its mark; effect keeps
// its parentheses and star. Empty when not written.
struct AtomText {
    std::string head;
    std::string instrument;
    std::string length;
    std::string effect;
};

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

struct Parser {
    std::string file;
    Tune tune;
    std::map<std::string, std::pair<int, std::vector<std::string>>> macros;   // name → (line, words)

    [[noreturn]] void fail(int line, const std::string& message) const { throw CompileError(file, line, message); }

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
            if (!tune.channels[static_cast<std::size_t>(c)].name.empty() && tune.channels[static_cast<std::size_t>(c)].name == word)
                return c;
        return -1;
    }

    // ---- instruments ----

    void parseOperator(const SourceLine& line, Operator& op, std::array<bool, 5>& given) {
        static constexpr std::array<const char*, 5> requiredNames{"level", "attack", "decay", "sustain", "release"};
        for (std::size_t i = 1; i < line.words.size(); ++i) {
            const std::string& key = line.words[i];
            auto field = std::find_if(requiredNames.begin(), requiredNames.end(), [&](const char* n) { return key == n; });
            if (field != requiredNames.end()) {
                int limit = key == "level" ? 63 : 15;
                auto value = static_cast<std::uint8_t>(number(line, i + 1, key, 0, limit));
                std::size_t which = static_cast<std::size_t>(field - requiredNames.begin());
                std::array<std::uint8_t*, 5> targets{&op.level, &op.attack, &op.decay, &op.sustain, &op.release};
                *targets[which] = value;
                given[which] = true;
                ++i;
            } else if (key == "multiplier") {
                if (i + 1 >= line.words.size()) fail(line.number, "multiplier needs a factor");
                const std::string& factor = line.words[++i];
                if (factor == "0.5") {
                    op.multiplierCode = 0;
                } else {
                    auto value = parseInt(factor);
                    if (!value || *value < 1 || *value > 15 || *value == 11 || *value == 13 || *value == 14)
                        fail(line.number, "multiplier must be 0.5, 1..10, 12 or 15, not " + factor);
                    op.multiplierCode = static_cast<std::uint8_t>(*value);
                }
            } else if (key == "ksl") {
                if (i + 1 >= line.words.size()) fail(line.number, "ksl needs 0, 1.5, 3 or 6 (dB per octave)");
                const std::string& value = line.words[++i];
                if (value == "0") op.kslCode = 0;
                else if (value == "1.5") op.kslCode = 2;
                else if (value == "3") op.kslCode = 1;
                else if (value == "6") op.kslCode = 3;
                else fail(line.number, "ksl must be 0, 1.5, 3 or 6 (dB per octave), not " + value);
            } else if (key == "waveform") {
                if (i + 1 >= line.words.size()) fail(line.number, "waveform needs sine, half, abs or pulse");
                const std::string& value = line.words[++i];
                static constexpr std::array<const char*, 4> waves{"sine", "half", "abs", "pulse"};
                auto wave = std::find_if(waves.begin(), waves.end(), [&](const char* w) { return value == w; });
                if (wave == waves.end()) fail(line.number, "waveform must be sine, half, abs or pulse, not " + value);
                op.waveform = static_cast<std::uint8_t>(wave - waves.begin());
            } else if (key == "sustained") {
                op.sustained = true;
            } else if (key == "percussive") {
                op.sustained = false;
            } else if (key == "tremolo") {
                op.tremolo = true;
            } else if (key == "vibrato") {
                op.vibrato = true;
            } else if (key == "ksr") {
                op.ksr = true;
            } else {
                fail(line.number, "unknown operator parameter '" + key + "'");
            }
        }
    }

    // The name a definition line ("instrument NAME ...", "pattern NAME ...") gives, new to the tune.
    template <class IsDefined>
    std::string definitionName(const SourceLine& head, const std::string& kind, IsDefined isDefined) {
        if (head.words.size() < 2 || !isIdentifier(head.words[1])) fail(head.number, kind + " needs a name");
        const std::string& name = head.words[1];
        if (isDefined(name)) fail(head.number, kind + " '" + name + "' is defined twice");
        return name;
    }

    std::size_t parseInstrument(const std::vector<SourceLine>& lines, std::size_t at) {
        const SourceLine& head = lines[at];
        Instrument instrument;
        instrument.name = definitionName(head, "instrument", [this](const std::string& name) {
            return tune.findInstrument(name) != nullptr;
        });
        instrument.sourceLine = head.number;
        bool derived = false;
        if (head.words.size() == 4 && head.words[2] == "like") {
            const Instrument* base = tune.findInstrument(head.words[3]);
            if (!base) fail(head.number, "instrument '" + head.words[3] + "' is not defined (yet)");
            instrument = *base;
            instrument.name = head.words[1];
            instrument.sourceLine = head.number;
            derived = true;
        } else if (head.words.size() != 2) {
            fail(head.number, "expected 'instrument NAME' or 'instrument NAME like OTHER'");
        }
        std::array<bool, 5> modulatorGiven{};
        std::array<bool, 5> carrierGiven{};
        bool modulatorSeen = false;
        bool carrierSeen = false;
        for (++at; at < lines.size(); ++at) {
            const SourceLine& line = lines[at];
            const std::string& key = line.words[0];
            if (key == "end") break;
            if (key == "modulator") {
                parseOperator(line, instrument.modulator, modulatorGiven);
                modulatorSeen = true;
            } else if (key == "carrier") {
                parseOperator(line, instrument.carrier, carrierGiven);
                carrierSeen = true;
            } else if (key == "feedback") {
                instrument.feedback = static_cast<std::uint8_t>(number(line, 1, "feedback", 0, 7));
            } else if (key == "connection") {
                if (line.words.size() != 2 || (line.words[1] != "fm" && line.words[1] != "additive"))
                    fail(line.number, "connection must be fm or additive");
                instrument.additive = line.words[1] == "additive";
            } else {
                fail(line.number, "unknown instrument line '" + key + "' (expected modulator, carrier, feedback, connection or end)");
            }
        }
        if (at == lines.size()) fail(head.number, "instrument '" + instrument.name + "' has no 'end'");
        if (!derived) {
            static constexpr std::array<const char*, 5> names{"level", "attack", "decay", "sustain", "release"};
            if (!modulatorSeen) fail(head.number, "instrument '" + instrument.name + "' has no modulator line");
            if (!carrierSeen) fail(head.number, "instrument '" + instrument.name + "' has no carrier line");
            for (std::size_t i = 0; i < names.size(); ++i) {
                if (!modulatorGiven[i]) fail(head.number, "instrument '" + instrument.name + "': modulator needs " + names[i]);
                if (!carrierGiven[i]) fail(head.number, "instrument '" + instrument.name + "': carrier needs " + names[i]);
            }
        }
        if (tune.instruments.size() >= 64) fail(head.number, "too many instruments");
        tune.instruments.push_back(instrument);
        return at;
    }

    // ---- channels ----

    void parseChannel(const SourceLine& line) {
        int index = number(line, 1, "channel", 0, channelCount - 1);
        Channel& channel = tune.channels[static_cast<std::size_t>(index)];
        if (!channel.name.empty()) fail(line.number, "channel " + std::to_string(index) + " is declared twice");
        if (line.words.size() < 3 || !isIdentifier(line.words[2])) fail(line.number, "channel needs a name after its number");
        if (parseNoteName(line.words[2])) fail(line.number, "a channel cannot be named like a note");
        if (channelIndex(line.words[2]) >= 0) fail(line.number, "channel name '" + line.words[2] + "' is taken");
        channel.name = line.words[2];
        for (std::size_t i = 3; i < line.words.size(); i += 2) {
            const std::string& key = line.words[i];
            if (i + 1 >= line.words.size()) fail(line.number, "'" + key + "' needs a value");
            const std::string& value = line.words[i + 1];
            if (key == "instrument") {
                if (!tune.findInstrument(value)) fail(line.number, "instrument '" + value + "' is not defined (yet)");
                channel.instrument = value;
            } else if (key == "role") {
                static constexpr std::array<const char*, 6> roles{"bass", "harmony", "lead", "echo", "drums", "effects"};
                if (std::none_of(roles.begin(), roles.end(), [&](const char* r) { return value == r; }))
                    fail(line.number, "role must be bass, harmony, lead, echo, drums or effects");
                channel.role = value;
            } else if (key == "echo") {
                int source = channelIndex(value);
                if (source < 0 || source == index) fail(line.number, "echo needs another, earlier declared channel");
                channel.echoSource = source;
            } else if (key == "delay") {
                channel.echoDelay = number(line, i + 1, "delay", 1, patternLines - 1);
            } else if (key == "soften") {
                channel.echoSoften = number(line, i + 1, "soften", 0, 63);
            } else if (key == "darken") {
                channel.echoDarken = number(line, i + 1, "darken", 0, 63);
            } else {
                fail(line.number, "unknown channel setting '" + key + "'");
            }
        }
        if (channel.echoSource >= 0 && channel.echoDelay == 0) fail(line.number, "an echo channel needs a delay");
        if (channel.echoSource < 0 && (channel.echoDelay || channel.echoSoften || channel.echoDarken))
            fail(line.number, "delay, soften and darken belong to an echo channel");
    }

    // ---- note lines ----

    struct Cursor {
        int line = 0;
        int defaultLength = 1;
        std::string instrument;
    };

    std::pair<std::uint8_t, std::uint8_t> parseEffect(const std::string& group, int line) const {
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
    void place(Pattern& pattern, int channel, Cursor& cursor, const Entry& entry, int sourceLine) {
        if (cursor.line >= pattern.length)
            fail(sourceLine, "channel " + tune.channels[static_cast<std::size_t>(channel)].name + " runs past line " +
                                 std::to_string(pattern.length - 1) + " of pattern " + pattern.name);
        if (entry.kind != Entry::Kind::effectOnly || entry.effect != effect::none)
            pattern.tracks[static_cast<std::size_t>(channel)][cursor.line] = entry;
        ++cursor.line;
    }

    void atom(const std::string& word, int transpose, Pattern& pattern, int channel, Cursor& cursor, int line) {
        if (word[0] == '@') {
            std::string name = word.substr(1);
            if (!tune.findInstrument(name)) fail(line, "instrument '" + name + "' is not defined");
            cursor.instrument = name;
            return;
        }
        if (word[0] == ':') {
            auto length = parseInt(word.substr(1));
            if (!length || *length < 1 || *length > patternLines) fail(line, "length '" + word + "' must be 1..64");
            cursor.defaultLength = *length;
            return;
        }
        note(splitAtom(word), word, transpose, pattern, channel, cursor, line);
    }

    // A note, hold, off or cut with its optional instrument, length and effect.
    void note(const AtomText& parts, const std::string& word, int transpose, Pattern& pattern, int channel, Cursor& cursor,
              int line) {
        const std::string& head = parts.head;
        std::string instrument = parts.instrument;
        if (!instrument.empty() && !tune.findInstrument(instrument)) fail(line, "instrument '" + instrument + "' is not defined");
        int length = cursor.defaultLength;
        if (!parts.length.empty()) {
            auto value = parseInt(parts.length);
            if (!value || *value < 1 || *value > patternLines) fail(line, "length in '" + word + "' must be 1..64");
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
        place(pattern, channel, cursor, entry, line);
        Entry continued;
        continued.sourceLine = line;
        continued.effect = entry.effect;
        continued.parameter = entry.effect == effect::toneSlide ? 0 : entry.parameter;
        for (int i = 1; i < length; ++i) {
            place(pattern, channel, cursor, everyLine ? continued : Entry{}, line);
        }
    }

    void tokens(const std::vector<std::string>& words, std::size_t from, std::size_t to, int transpose, Pattern& pattern,
                int channel, Cursor& cursor, int line, int depth) {
        if (depth > maxMacroDepth) fail(line, "macros nest too deep (a macro uses itself?)");
        for (std::size_t i = from; i < to; ++i) {
            const std::string& word = words[i];
            if (word == "[") {
                int level = 0;
                std::size_t close = i;
                for (; close < to; ++close) {
                    if (words[close] == "[") ++level;
                    else if (words[close][0] == ']' && --level == 0) break;
                }
                if (close == to) fail(line, "'[' without ']'");
                int count = 1;
                const std::string& closer = words[close];
                if (closer.size() > 1) {
                    auto n = closer[1] == 'x' ? parseInt(closer.substr(2)) : std::nullopt;
                    if (!n || *n < 1 || *n > patternLines) fail(line, "repeat '" + closer + "' must be ]x1..]x64");
                    count = *n;
                }
                for (int k = 0; k < count; ++k) tokens(words, i + 1, close, transpose, pattern, channel, cursor, line, depth + 1);
                i = close;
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

    // A macro use: NAME, NAME+k or NAME-k (transposed by k semitones).
    std::optional<std::pair<std::string, int>> findMacro(const std::string& word) const {
        if (auto it = macros.find(word); it != macros.end()) return std::pair{word, 0};
        std::size_t sign = word.find_last_of("+-");
        if (sign == std::string::npos || sign == 0) return std::nullopt;
        auto shift = parseInt(word.substr(sign + 1));
        auto it = macros.find(word.substr(0, sign));
        if (!shift || it == macros.end()) return std::nullopt;
        return std::pair{word.substr(0, sign), word[sign] == '-' ? -*shift : *shift};
    }

    void parseDefine(const SourceLine& line) {
        if (line.words.size() < 3 || !isIdentifier(line.words[1])) fail(line.number, "expected 'define NAME tokens...'");
        const std::string& name = line.words[1];
        if (parseNoteName(name) || name == "off" || name == "cut") fail(line.number, "macro '" + name + "' looks like a note");
        if (macros.count(name)) fail(line.number, "macro '" + name + "' is defined twice");
        macros[name] = {line.number, std::vector<std::string>(line.words.begin() + 2, line.words.end())};
    }

    // ---- patterns ----

    std::string echoInstrument(const std::string& base, const Channel& channel) {
        std::string name = base + "~echo" + std::to_string(channel.echoSoften) + "-" + std::to_string(channel.echoDarken);
        if (tune.findInstrument(name)) return name;
        Instrument copy = *tune.findInstrument(base);
        copy.name = name;
        auto soften = [](std::uint8_t level, int by) { return static_cast<std::uint8_t>(std::min(63, level + by)); };
        copy.carrier.level = soften(copy.carrier.level, channel.echoSoften);
        copy.modulator.level = soften(copy.modulator.level, copy.additive ? channel.echoSoften : channel.echoDarken);
        tune.instruments.push_back(copy);
        return name;
    }

    void fillEcho(Pattern& pattern, int channel) {
        const Channel& echo = tune.channels[static_cast<std::size_t>(channel)];
        auto& track = pattern.tracks[static_cast<std::size_t>(channel)];
        track.clear();
        for (const auto& [line, source] : pattern.tracks[static_cast<std::size_t>(echo.echoSource)]) {
            int at = line + echo.echoDelay;
            if (at >= pattern.length) continue;
            Entry entry = source;
            if (!entry.instrument.empty() && entry.instrument != silentInstrument)
                entry.instrument = echoInstrument(entry.instrument, echo);
            if (entry.effect == effect::setVolume)
                entry.parameter = static_cast<std::uint8_t>(std::max(0, entry.parameter - echo.echoSoften));
            if (entry.effect == effect::setSpeed || entry.effect == effect::patternBreak) entry.effect = effect::none;
            if (entry.kind == Entry::Kind::effectOnly && entry.effect == effect::none) continue;
            track[at] = entry;
        }
    }

    std::size_t parsePattern(const std::vector<SourceLine>& lines, std::size_t at) {
        const SourceLine& head = lines[at];
        Pattern pattern;
        pattern.name = definitionName(head, "pattern", [this](const std::string& name) {
            return tune.findPattern(name) != nullptr;
        });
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
            int channel = channelIndex(line.words[0]);
            if (channel < 0) fail(line.number, "'" + line.words[0] + "' is not a channel (declare it with 'channel')");
            auto c = static_cast<std::size_t>(channel);
            if (tune.channels[c].name.empty()) fail(line.number, "channel " + line.words[0] + " is not declared");
            if (!pattern.written[c]) {
                pattern.tracks[c].clear();
                pattern.written[c] = true;
                cursors[c].instrument = tune.channels[c].instrument;
            }
            tokens(line.words, 1, line.words.size(), 0, pattern, channel, cursors[c], line.number, 0);
        }
        if (at == lines.size()) fail(head.number, "pattern '" + pattern.name + "' has no 'end'");
        for (int c = 0; c < channelCount; ++c)
            if (tune.channels[static_cast<std::size_t>(c)].echoSource >= 0 && !pattern.written[static_cast<std::size_t>(c)])
                fillEcho(pattern, c);
        checkBreaks(pattern);
        if (tune.patterns.size() >= 256) fail(head.number, "too many patterns");
        tune.patterns.push_back(pattern);
        return at;
    }

    // A written break ends the pattern on its line: nothing may follow it there or later.
    void checkBreaks(Pattern& pattern) const {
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
                if (line > breakLine) fail(entry.sourceLine, "entry on line " + std::to_string(line) + " after the pattern break on line " + std::to_string(breakLine));
                if (entry.effect == effect::patternBreak) ++breaks;
            }
        if (breaks > 1) fail(pattern.sourceLine, "pattern " + pattern.name + " breaks twice on line " + std::to_string(breakLine));
        pattern.length = breakLine + 1;
    }

    // ---- order ----

    void parseOrder(const SourceLine& line) {
        if (tune.orderSourceLine == 0) tune.orderSourceLine = line.number;
        std::vector<std::string> expanded;
        expandOrder(line, 1, line.words.size(), expanded);
        for (const auto& name : expanded) {
            if (!tune.findPattern(name)) fail(line.number, "pattern '" + name + "' is not defined");
            tune.order.push_back(name);
        }
        if (tune.order.size() > maxOrderLength) fail(line.number, "the order list is longer than 255 entries");
    }

    void expandOrder(const SourceLine& line, std::size_t from, std::size_t to, std::vector<std::string>& out) const {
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

    // ---- the whole file ----

    void parse(const std::string& text) {
        std::vector<SourceLine> lines;
        std::istringstream in(text);
        std::string raw;
        for (int number = 1; std::getline(in, raw); ++number) {
            if (!raw.empty() && raw.back() == '\r') raw.pop_back();
            SourceLine line{number, splitWords(raw, file, number)};
            if (!line.words.empty()) lines.push_back(line);
        }
        bool speedGiven = false;
        for (std::size_t at = 0; at < lines.size(); ++at) {
            const SourceLine& line = lines[at];
            const std::string& key = line.words[0];
            if (key == "title") {
                if (line.words.size() != 2 || line.words[1][0] != '"') fail(line.number, "title needs quoted text");
                tune.title = line.words[1].substr(1);
            } else if (key == "speed") {
                tune.speed = number(line, 1, "speed", 1, 31);
                if (line.words.size() > 2) fail(line.number, "speed takes one number");
                speedGiven = true;
            } else if (key == "groove") {
                if (line.words.size() < 2) fail(line.number, "groove needs the speeds of successive lines");
                tune.groove.clear();
                for (std::size_t i = 1; i < line.words.size(); ++i) tune.groove.push_back(number(line, i, "groove speed", 1, 31));
                if (patternLines % static_cast<int>(tune.groove.size()) != 0)
                    fail(line.number, "a groove must divide the 64 lines of a pattern (1, 2, 4, 8... speeds)");
            } else if (key == "description") {
                if (line.words.size() != 2) fail(line.number, "description needs quoted text");
                std::string textValue = line.words[1].substr(1);
                if (line.words[1][0] != '"') fail(line.number, "description needs quoted text");
                tune.description = tune.description ? *tune.description + "\r\n" + textValue : textValue;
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
        if (!speedGiven) fail(lastLine, "the tune has no 'speed'");
        if (tune.order.empty()) fail(lastLine, "the tune has no 'order'");
    }
};

}  // namespace

Tune parseTune(const std::string& file, const std::string& text) {
    Parser parser;
    parser.file = file;
    parser.tune.file = file;
    parser.parse(text);
    return std::move(parser.tune);
}

}  // namespace tunec

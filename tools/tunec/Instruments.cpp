// Instrument blocks: operator lines, feedback, connection, and instruments made like others.
#include "TuneParser.hpp"

#include <algorithm>

namespace tunec::parsing {

// Turns an instrument block into an entry of tune.instruments. parseInstrument reads the head
// through parseInstrumentHead, which may start the instrument as a copy of an earlier one, and
// then hands the modulator and carrier lines to parseOperator. That method overwrites just the
// fields a line names and ticks off the five required ones in given, which parseInstrument checks
// at the end for an instrument that is not a copy. Faults raised inside attempt let the block be
// read on; those raised outside it end the method.
void Parser::parseOperator(const SourceLine& line, Operator& op, std::array<bool, 5>& given) {
    static constexpr std::array<const char*, 5> requiredNames{"level", "attack", "decay", "sustain", "release"};
    // Word 0 is the line's own key. A parameter with a value moves i past that value, so that it
    // is not read as the next key; a flag takes one word.
    for (std::size_t i = 1; i < line.words.size(); ++i) {
        const std::string& key = line.words[i];
        auto field = std::find_if(requiredNames.begin(), requiredNames.end(), [&](const char* n) { return key == n; });
        if (field != requiredNames.end()) {
            int limit = key == "level" ? 63 : 15;
            auto value = static_cast<std::uint8_t>(number(line, i + 1, key, 0, limit));
            std::size_t which = static_cast<std::size_t>(field - requiredNames.begin());
            // Same order as requiredNames, since which indexes both, and given as well: sustain is
            // index 3 in all three.
            std::array<std::uint8_t*, 5> targets{&op.level, &op.attack, &op.decay, &op.sustain, &op.release};
            *targets[which] = value;
            // given outlives the line, so the required parameters may be spread over several lines
            // of the same operator.
            given[which] = true;
            ++i;
        } else if (key == "multiplier") {
            if (i + 1 >= line.words.size()) fail(line.number, "multiplier needs a factor");
            const std::string& factor = line.words[++i];
            if (factor == "0.5") {
                op.multiplierCode = 0;
            } else {
                // Whole factors are their own code, 12 being stored as 12; 11, 13 and 14 are
                // refused.
                auto value = parseInt(factor);
                if (!value || *value < 1 || *value > 15 || *value == 11 || *value == 13 || *value == 14)
                    fail(line.number, "multiplier must be 0.5, 1..10, 12 or 15, not " + factor);
                op.multiplierCode = static_cast<std::uint8_t>(*value);
            }
        } else if (key == "ksl") {
            if (i + 1 >= line.words.size()) fail(line.number, "ksl needs 0, 1.5, 3 or 6 (dB per octave)");
            // The codes do not rise with the slope: 1.5 is code 2 and 3 is code 1.
            const std::string& value = line.words[++i];
            if (value == "0")
                op.kslCode = 0;
            else if (value == "1.5")
                op.kslCode = 2;
            else if (value == "3")
                op.kslCode = 1;
            else if (value == "6")
                op.kslCode = 3;
            else
                fail(line.number, "ksl must be 0, 1.5, 3 or 6 (dB per octave), not " + value);
        } else if (key == "waveform") {
            if (i + 1 >= line.words.size()) fail(line.number, "waveform needs sine, half, abs or pulse");
            const std::string& value = line.words[++i];
            // The position in this list is the stored code, so pulse becomes 3 and the order must
            // stay.
            static constexpr std::array<const char*, 4> waves{"sine", "half", "abs", "pulse"};
            auto wave = std::find_if(waves.begin(), waves.end(), [&](const char* w) { return value == w; });
            if (wave == waves.end()) fail(line.number, "waveform must be sine, half, abs or pulse, not " + value);
            op.waveform = static_cast<std::uint8_t>(wave - waves.begin());
        } else if (key == "sustained") {
            op.sustained = true;
        } else if (key == "percussive") {
            // Clears what sustained sets, which also lets an instrument made like another drop the
            // flag; the later of the two words wins.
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

// A fault in the block's head or on one of its lines is kept and the block read on. The
// instrument is still defined, so that notes naming it do not fault on it, but it is no longer
// held to naming each parameter, which a line with a fault may have left unread.
std::size_t Parser::parseInstrument(const std::vector<SourceLine>& lines, std::size_t at) {
    const SourceLine& head = lines[at];
    Instrument instrument;
    bool derived = false;
    bool whole = attempt([&] { derived = parseInstrumentHead(head, instrument); });
    // The name is still empty if definitionName failed; the second word then stands in if it has
    // the form of a name.
    if (!whole && instrument.name.empty() && head.words.size() > 1 && isIdentifier(head.words[1]))
        instrument.name = head.words[1];
    std::array<bool, 5> modulatorGiven{};
    std::array<bool, 5> carrierGiven{};
    bool modulatorSeen = false;
    bool carrierSeen = false;
    for (++at; at < lines.size(); ++at) {
        const SourceLine& line = lines[at];
        const std::string& key = line.words[0];
        if (key == "end") break;
        // Raised outside attempt, so this fault leaves the method and the instrument is not
        // stored.
        if (isDirective(key))
            fail(line.number, "instrument " + instrument.name + " (line " + std::to_string(head.number) +
                                  ") has no 'end': write 'end' before this '" + key + "'");
        // attempt stands left of && so that it runs even after an earlier line failed; the other
        // way round, the rest of the block would go unread.
        whole = attempt([&] {
                    if (key == "modulator") {
                        modulatorSeen = true;
                        parseOperator(line, instrument.modulator, modulatorGiven);
                    } else if (key == "carrier") {
                        carrierSeen = true;
                        parseOperator(line, instrument.carrier, carrierGiven);
                    } else if (key == "feedback") {
                        instrument.feedback = static_cast<std::uint8_t>(number(line, 1, "feedback", 0, 7));
                    } else if (key == "connection") {
                        if (line.words.size() != 2 || (line.words[1] != "fm" && line.words[1] != "additive"))
                            fail(line.number, "connection must be fm or additive");
                        instrument.additive = line.words[1] == "additive";
                    } else {
                        fail(line.number, "unknown instrument line '" + key +
                                              "' (expected modulator, carrier, feedback, connection or end)");
                    }
                }) &&
                whole;
    }
    if (at == lines.size()) fail(head.number, "instrument '" + instrument.name + "' has no 'end'");
    // A derived instrument is exempt because its base supplied the values. A missing parameter is
    // caught by attempt, so the instrument is still stored below.
    if (whole && !derived)
        attempt([&] {
            // The order must match requiredNames in parseOperator, which sets the flags by index.
            static constexpr std::array<const char*, 5> names{"level", "attack", "decay", "sustain", "release"};
            if (!modulatorSeen) fail(head.number, "instrument '" + instrument.name + "' has no modulator line");
            if (!carrierSeen) fail(head.number, "instrument '" + instrument.name + "' has no carrier line");
            for (std::size_t i = 0; i < names.size(); ++i) {
                if (!modulatorGiven[i])
                    fail(head.number, "instrument '" + instrument.name + "': modulator needs " + names[i]);
                if (!carrierGiven[i])
                    fail(head.number, "instrument '" + instrument.name + "': carrier needs " + names[i]);
            }
        });
    if (tune.instruments.size() >= 64) fail(head.number, "too many instruments");
    // A name already taken keeps its first definition. The index returned is that of the 'end'
    // line, not the one after it.
    if (!instrument.name.empty() && !tune.findInstrument(instrument.name)) tune.instruments.push_back(instrument);
    return at;
}

// "instrument NAME" or "instrument NAME like OTHER": whether it starts as a copy of another.
bool Parser::parseInstrumentHead(const SourceLine& head, Instrument& instrument) {
    // Set before the rest of the head is checked, so 'instrument lead like nosuch' fails with the
    // name lead already in place.
    instrument.name = definitionName(head, "instrument",
                                     [this](const std::string& name) { return tune.findInstrument(name) != nullptr; });
    instrument.sourceLine = head.number;
    if (head.words.size() == 4 && head.words[2] == "like") {
        const Instrument* base = tune.findInstrument(head.words[3]);
        if (!base) fail(head.number, "instrument '" + head.words[3] + "' is not defined (yet)" + definedInstruments());
        // The copy brings the base's name and source line along, so both are set again.
        instrument = *base;
        instrument.name = head.words[1];
        instrument.sourceLine = head.number;
        return true;
    }
    if (head.words.size() != 2) fail(head.number, "expected 'instrument NAME' or 'instrument NAME like OTHER'");
    return false;
}

}   // namespace tunec::parsing

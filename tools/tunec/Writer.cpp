// Module layout: header, optional description, instrument list, order list, pattern offset
// table, pattern data. Also makes every loop start clean: the player resets nothing when the
// order list wraps or a tune is switched to, so line 0 of the first pattern must name an
// instrument on every channel and restore the speed if the tune ever changes it. And keeps the
// tempo where a pattern ends early, which the player would otherwise stretch by a tick.
#include "Writer.hpp"

#include <algorithm>
#include <map>
#include <string_view>

#include "Glides.hpp"
#include "Parser.hpp"
#include "music/ModuleFormat.hpp"
#include "music/PlayerRules.hpp"

namespace tunec {
namespace {

constexpr std::uint32_t bytesPerKib = 1024;
const std::string moduleTooLarge =
    "the module grows past " + std::to_string(music::moduleAddressLimit / bytesPerKib) + " KiB";
// What a fault about a line with every effect slot taken tells the composer to do.
const std::string freeASlot =
    ": every channel there has an effect; take one off that line (or leave a channel without an entry there)";
const std::string tooManyPatterns =
    "more than " + std::to_string(maxPatterns) + " different patterns in the order list";
constexpr std::string_view signature =
    "RAD by REALiTY!!";   // the format's four signature bytes and the rest of the tag

Instrument builtInSilence() {
    Instrument silent;
    silent.name = silentInstrument;
    for (Operator* op : {&silent.modulator, &silent.carrier}) {
        op->level = music::totalLevelBits;   // the softest
        op->attack = 15;
        op->release = 15;
    }
    return silent;
}

struct Writer {
    explicit Writer(const Tune& source) : tune(source) {}

    const Tune& tune;
    std::vector<std::string> patternNames;        // index = pattern number
    std::vector<Pattern> patterns;                // prepared copies, by pattern number
    std::vector<const Instrument*> instruments;   // index + 1 = instrument number
    Instrument silent = builtInSilence();
    GlidePlan glides;

    [[noreturn]] void fail(int line, const std::string& message) const { throw CompileError(tune.file, line, message); }

    void numberPatterns() {
        for (const auto& name : tune.order) {
            if (std::find(patternNames.begin(), patternNames.end(), name) != patternNames.end()) continue;
            if (patternNames.size() == maxPatterns) fail(tune.orderSourceLine, tooManyPatterns);
            patternNames.push_back(name);
            patterns.push_back(*tune.findPattern(name));
        }
    }

    bool anySpeedChange() const {
        for (const auto& pattern : patterns)
            for (const auto& track : pattern.tracks)
                for (const auto& [line, entry] : track)
                    if (entry.effect == effect::setSpeed) return true;
        return false;
    }

    // A groove sets the speed wherever it changes from the line before, and on every pattern's
    // line 0 (the pattern before it may have ended on another speed), in any free effect slot.
    void applyGroove() {
        if (tune.groove.empty()) return;
        for (auto& pattern : patterns) {
            for (int line = 0; line < pattern.length; ++line) {
                int speed = tune.groove[static_cast<std::size_t>(line) % tune.groove.size()];
                int before = tune.groove[static_cast<std::size_t>(line + static_cast<int>(tune.groove.size()) - 1) %
                                         tune.groove.size()];
                if (line != 0 && speed == before) continue;
                if (findEffect(pattern, line, effect::setSpeed)) continue;
                if (!placeEffect(pattern, line, effect::setSpeed, speed))
                    fail(pattern.sourceLine, "pattern " + pattern.name + ": the groove sets the speed on line " +
                                                 std::to_string(line) + freeASlot);
            }
        }
    }

    static Entry* findEffect(Pattern& pattern, int line, std::uint8_t number) {
        for (auto& track : pattern.tracks)
            if (auto it = track.find(line); it != track.end() && it->second.effect == number) return &it->second;
        return nullptr;
    }

    // Puts an effect on a line in a free slot, a channel without an entry there first, then an
    // entry without an effect; false when every channel's effect is taken.
    static bool placeEffect(Pattern& pattern, int line, std::uint8_t number, int parameter) {
        for (int pass = 0; pass < 2; ++pass)
            for (int c = channelCount - 1; c >= 0; --c) {
                auto& track = pattern.tracks[static_cast<std::size_t>(c)];
                auto it = track.find(line);
                bool empty = it == track.end();
                if (pass == 0 ? !empty : empty || it->second.effect != effect::none) continue;
                Entry& entry = track[line];
                entry.effect = number;
                entry.parameter = static_cast<std::uint8_t>(parameter);
                if (empty) entry.sourceLine = pattern.sourceLine;
                return true;
            }
        return claimCarried(pattern, line, number, parameter);
    }

    // The last free slot: a glide's continuation (the glide pauses for the line; if it then cannot
    // arrive, it is refused).
    static bool claimCarried(Pattern& pattern, int line, std::uint8_t number, int parameter) {
        for (int c = channelCount - 1; c >= 0; --c) {
            auto& track = pattern.tracks[static_cast<std::size_t>(c)];
            auto it = track.find(line);
            if (it == track.end() || !it->second.carried) continue;
            it->second.carried = false;
            it->second.effect = number;
            it->second.parameter = static_cast<std::uint8_t>(parameter);
            return true;
        }
        return false;
    }

    static int breakTarget(const Pattern& pattern, int line) {
        for (const auto& track : pattern.tracks)
            if (auto it = track.find(line); it != track.end() && it->second.effect == effect::patternBreak)
                return it->second.parameter;
        return 0;
    }

    struct PlayedLine {
        std::size_t pattern = 0;
        int line = 0;
        int ticks = 0;
        bool breaks = false;
    };

    // One pass through the order list as the player walks it, with the ticks each line lasts: the
    // speed in effect on it, and when `breakTick` one more on a line that ends its pattern early
    // (the player counts that line down from the speed itself rather than from one less).
    std::vector<PlayedLine> playPass(bool breakTick) const {
        std::vector<PlayedLine> played;
        int speed = tune.speed;
        int startLine = 0;
        for (const auto& name : tune.order) {
            const auto number = static_cast<std::size_t>(std::find(patternNames.begin(), patternNames.end(), name) -
                                                         patternNames.begin());
            const Pattern& pattern = patterns[number];
            int line = startLine;
            startLine = 0;
            for (; line < patternLines; ++line) {
                PlayedLine here{number, line, 0, false};
                for (const auto& track : pattern.tracks)
                    if (auto it = track.find(line); it != track.end() && it->second.effect == effect::setSpeed)
                        speed = it->second.parameter;
                for (const auto& track : pattern.tracks)
                    if (auto it = track.find(line); it != track.end() && it->second.effect == effect::patternBreak)
                        here.breaks = true;
                if (here.breaks) startLine = breakTarget(pattern, line);
                here.ticks =
                    static_cast<int>(music::lineTicks(static_cast<std::uint8_t>(speed), here.breaks && breakTick));
                played.push_back(here);
                if (here.breaks) break;
            }
        }
        return played;
    }

    // A line that ends its pattern early plays at one speed less, so it lasts as long as the lines
    // around it; the line played next sets the speed back. Anything that would still play a line
    // longer or shorter than the source says (speed 1 at a pattern end, one pattern ending at two
    // speeds, a line whose speed would be set back in one place and changed in another, no free
    // effect) is refused.
    void keepTempoAtBreaks() {
        const std::vector<PlayedLine> intended = playPass(false);
        std::map<std::pair<std::size_t, int>, int> breakSpeeds;
        std::vector<std::pair<std::pair<std::size_t, int>, int>> restores;   // (pattern, line), speed
        for (std::size_t i = 0; i < intended.size(); ++i) {
            const PlayedLine& here = intended[i];
            if (!here.breaks) continue;
            const Pattern& pattern = patterns[here.pattern];
            auto [it, fresh] = breakSpeeds.try_emplace({here.pattern, here.line}, here.ticks);
            if (!fresh && it->second != here.ticks)
                fail(pattern.sourceLine, "pattern " + pattern.name + " ends at speed " + std::to_string(it->second) +
                                             " in one place and " + std::to_string(here.ticks) +
                                             " in another; its end cannot keep both tempos");
            // The last line of the pass leads back to the first pattern, at the line its break names.
            const PlayedLine next = i + 1 < intended.size()
                                        ? intended[i + 1]
                                        : PlayedLine{intended[0].pattern, breakTarget(pattern, here.line)};
            restores.push_back({{next.pattern, next.line}, here.ticks});
        }
        for (const auto& [where, speed] : breakSpeeds) {
            Pattern& pattern = patterns[where.first];
            if (speed < 2)
                fail(pattern.sourceLine, "pattern " + pattern.name +
                                             " ends early at speed 1: its last line cannot be made one tick shorter");
            const std::uint8_t breaking = music::breakingLineSpeed(static_cast<std::uint32_t>(speed));
            if (Entry* set = findEffect(pattern, where.second, effect::setSpeed)) {
                set->parameter = breaking;
            } else if (!placeEffect(pattern, where.second, effect::setSpeed, breaking)) {
                fail(pattern.sourceLine, "pattern " + pattern.name + ": line " + std::to_string(where.second) +
                                             " needs a speed that keeps the tempo where the pattern ends" + freeASlot);
            }
        }
        for (const auto& [where, speed] : restores) {
            Pattern& pattern = patterns[where.first];
            if (findEffect(pattern, where.second, effect::setSpeed)) continue;
            if (!placeEffect(pattern, where.second, effect::setSpeed, speed))
                fail(pattern.sourceLine, "pattern " + pattern.name + ": line " + std::to_string(where.second) +
                                             " needs the speed set back after the pattern before it ends" + freeASlot);
        }
        const std::vector<PlayedLine> played = playPass(true);
        for (std::size_t i = 0; i < played.size(); ++i) {
            if (played[i].ticks == intended[i].ticks) continue;
            const Pattern& pattern = patterns[played[i].pattern];
            fail(
                pattern.sourceLine,
                "pattern " + pattern.name + " line " + std::to_string(played[i].line) + " would last " +
                    std::to_string(played[i].ticks) + " ticks instead of " + std::to_string(intended[i].ticks) +
                    ": the speed set back after a pattern end changes the tempo where the pattern is played otherwise");
        }
    }

    void cleanStart() {
        Pattern& first = patterns.front();
        for (int c = 0; c < channelCount; ++c) {
            auto& track = first.tracks[static_cast<std::size_t>(c)];
            auto it = track.find(0);
            if (it == track.end()) {
                Entry cut;
                cut.kind = Entry::Kind::keyOff;
                cut.instrument = silentInstrument;
                cut.sourceLine = first.sourceLine;
                track[0] = cut;
                continue;
            }
            Entry& entry = it->second;
            if (entry.kind == Entry::Kind::note && entry.instrument.empty())
                fail(entry.sourceLine, "the first line of the tune cannot start channel " + std::to_string(c) +
                                           " with a tone-slide target");
            if (entry.kind != Entry::Kind::note && entry.instrument.empty()) {
                entry.kind = Entry::Kind::keyOff;
                entry.instrument = silentInstrument;
            }
        }
        if (!anySpeedChange()) return;
        for (const auto& track : first.tracks)
            if (auto it = track.find(0); it != track.end() && it->second.effect == effect::setSpeed) return;
        for (int c = channelCount - 1; c >= 0; --c) {
            Entry& entry = first.tracks[static_cast<std::size_t>(c)][0];
            if (entry.effect != effect::none) continue;
            entry.effect = effect::setSpeed;
            entry.parameter = static_cast<std::uint8_t>(tune.speed);
            return;
        }
        fail(first.sourceLine, "the tune changes speed, and line 0 of its first pattern must set it back" + freeASlot);
    }

    // A pattern shorter than 64 lines ends with a break to line 0 on its last line.
    void shortPatternBreaks() {
        for (auto& pattern : patterns) {
            if (pattern.length == patternLines) continue;
            int last = pattern.length - 1;
            bool hasBreak = false;
            for (const auto& track : pattern.tracks)
                if (auto it = track.find(last); it != track.end() && it->second.effect == effect::patternBreak)
                    hasBreak = true;
            if (hasBreak) continue;
            bool placed = false;
            for (int c = channelCount - 1; c >= 0 && !placed; --c) {
                auto& track = pattern.tracks[static_cast<std::size_t>(c)];
                auto it = track.find(last);
                if (it == track.end()) {
                    Entry entry;
                    entry.effect = effect::patternBreak;
                    entry.sourceLine = pattern.sourceLine;
                    track[last] = entry;
                    placed = true;
                } else if (it->second.effect == effect::none) {
                    it->second.effect = effect::patternBreak;
                    it->second.parameter = 0;
                    placed = true;
                }
            }
            if (!placed && !claimCarried(pattern, last, effect::patternBreak, 0))
                fail(pattern.sourceLine,
                     "pattern " + pattern.name + ": its last line needs the break that ends it" + freeASlot);
        }
    }

    void numberInstruments() {
        int firstOver = 0;   // the source line of the first instrument past the limit
        for (const auto& pattern : patterns)
            for (const auto& track : pattern.tracks)
                for (const auto& [line, entry] : track) {
                    if (entry.instrument.empty()) continue;
                    const Instrument* instrument = tune.findInstrument(entry.instrument);
                    if (!instrument && entry.instrument == silentInstrument) instrument = &silent;
                    if (std::find(instruments.begin(), instruments.end(), instrument) != instruments.end()) continue;
                    if (instruments.size() == maxInstruments && firstOver == 0) firstOver = entry.sourceLine;
                    instruments.push_back(instrument);
                }
        if (instruments.size() <= maxInstruments) return;
        const auto echoes = std::count_if(instruments.begin(), instruments.end(),
                                          [](const Instrument* i) { return i->name.find('~') != std::string::npos; });
        const bool addedSilence = std::find(instruments.begin(), instruments.end(), &silent) != instruments.end();
        const auto own = static_cast<long>(instruments.size()) - echoes - (addedSilence ? 1 : 0);
        fail(firstOver,
             "the tune uses " + std::to_string(instruments.size()) + " instruments, more than the " +
                 std::to_string(maxInstruments) + " a module holds: " + std::to_string(own) + " of its own" +
                 (addedSilence
                      ? ", 'silent' (added for 'cut' and for every channel with no note on the tune's first line)"
                      : "") +
                 (echoes
                      ? ", " + std::to_string(echoes) + " echo copies (one for each instrument an echo channel repeats)"
                      : ""));
    }

    int instrumentNumber(const std::string& name) const {
        if (name.empty()) return 0;
        for (std::size_t i = 0; i < instruments.size(); ++i)
            if (instruments[i]->name == name) return static_cast<int>(i) + 1;
        return 0;
    }

    void appendPattern(std::vector<std::uint8_t>& out, const Pattern& pattern) const {
        std::map<int, std::vector<std::pair<int, const Entry*>>> lines;
        for (int c = 0; c < channelCount; ++c)
            for (const auto& [line, entry] : pattern.tracks[static_cast<std::size_t>(c)])
                lines[line].push_back({c, &entry});
        std::size_t lineIndex = 0;
        for (auto& [line, entries] : lines) {
            // The player skips whatever follows a break on its line, so the break goes last.
            std::stable_partition(entries.begin(), entries.end(),
                                  [](const auto& e) { return e.second->effect != effect::patternBreak; });
            bool lastLine = ++lineIndex == lines.size();
            out.push_back(static_cast<std::uint8_t>((lastLine ? music::lastLineFlag : 0) | line));
            for (std::size_t i = 0; i < entries.size(); ++i) {
                const auto [channel, entry] = entries[i];
                out.push_back(
                    static_cast<std::uint8_t>((i + 1 == entries.size() ? music::lastEntryFlag : 0) | channel));
                int instrument = instrumentNumber(entry->instrument);
                std::uint8_t noteByte = 0;
                if (entry->kind == Entry::Kind::note) {
                    int semitone = entry->semitone;
                    int octave = semitone % 12 == 0 ? semitone / 12 - 1 : semitone / 12;
                    int note = semitone % 12 == 0 ? 12 : semitone % 12;
                    noteByte = static_cast<std::uint8_t>(octave << music::octaveShift | note);
                } else if (entry->kind == Entry::Kind::keyOff) {
                    noteByte = music::keyOffNote;
                }
                if (noteByte != 0 && instrument >= 16) noteByte |= music::instrumentHighBit;
                if (noteByte == 0) instrument = 0;
                out.push_back(noteByte);
                out.push_back(static_cast<std::uint8_t>((instrument & 0x0F) << music::instrumentShift | entry->effect));
                if (entry->effect != effect::none) out.push_back(entry->parameter);
            }
        }
    }

    std::vector<std::uint8_t> write() {
        numberPatterns();
        glides = carryGlides(patterns);
        applyGroove();
        cleanStart();
        shortPatternBreaks();
        keepTempoAtBreaks();
        numberInstruments();
        settleGlides(tune, patterns, glides, assemble(false));
        return assemble(true);
    }

    std::vector<std::uint8_t> assemble(bool final) const {
        std::vector<std::uint8_t> out(signature.begin(), signature.end());
        out.push_back(music::moduleVersion);
        out.push_back(static_cast<std::uint8_t>((tune.description ? music::descriptionFlag : 0) | tune.speed));
        if (tune.description) {
            // It holds no zero byte: the parser refuses one at its line.
            out.insert(out.end(), tune.description->begin(), tune.description->end());
            out.push_back(music::descriptionEnd);
        }
        for (std::size_t i = 0; i < instruments.size(); ++i) {
            out.push_back(static_cast<std::uint8_t>(i + 1));
            auto bytes = instruments[i]->registerBytes();
            out.insert(out.end(), bytes.begin(), bytes.end());
        }
        out.push_back(0);
        out.push_back(static_cast<std::uint8_t>(tune.order.size()));
        for (const auto& name : tune.order)
            out.push_back(static_cast<std::uint8_t>(std::find(patternNames.begin(), patternNames.end(), name) -
                                                    patternNames.begin()));
        std::size_t table = out.size();
        out.resize(out.size() + 2 * maxPatterns, 0);
        for (std::size_t p = 0; p < patterns.size(); ++p) {
            std::size_t start = out.size();
            appendPattern(out, patterns[p]);
            if (out.size() == start) continue;   // an empty pattern has offset 0
            if (start >= music::moduleAddressLimit)
                fail(tune.orderSourceLine, moduleTooLarge);   // an offset cannot reach it
            out[table + 2 * p] = static_cast<std::uint8_t>(start & 0xFF);
            out[table + 2 * p + 1] = static_cast<std::uint8_t>(start >> 8);
        }
        if (final && out.size() > music::moduleAddressLimit) fail(tune.orderSourceLine, moduleTooLarge);
        return out;
    }
};

}   // namespace

std::vector<std::uint8_t> writeModule(const Tune& tune) {
    Writer writer(tune);
    return writer.write();
}

}   // namespace tunec

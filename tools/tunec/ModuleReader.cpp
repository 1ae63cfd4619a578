// Module reading through the player's own reader of the format (src/music/ModuleFormat), with the
// checks a compiled module must also pass, and one pass through the order list played line by line.
#include "ModuleReader.hpp"

#include <algorithm>
#include <map>

#include "PlayThrough.hpp"
#include "music/EffectNumbers.hpp"
#include "music/ModuleFacts.hpp"
#include "music/ModuleFormat.hpp"
#include "music/PlayerRules.hpp"

namespace tunec {
namespace {

namespace effect = music::effect;

// Reads a compiled module into a ModuleSummary in two stages. Reader::read first takes the stored
// data: layout, description, instruments, order list and patterns, stopping at the first fault.
// walk then lets PlayThrough run the order list until it wraps, and playLine pairs the player's
// state at the start of a line with that line's stored entries to record note events. The walk
// needs the instruments and order list already in the summary, so it comes last.
constexpr int semitonesPerOctave = 12;
constexpr int fullVolume = music::maxVolume;

using Lines = std::map<int, std::vector<music::ChannelEntry>>;

struct Reader {
    std::span<const std::uint8_t> bytes;
    music::RadModule module;
    ModuleSummary summary;

    bool fail(const std::string& message) {
        // The first fault is the one kept. The false result lets readPattern report and give up in
        // one statement.
        if (!summary.error) summary.error = message;
        return false;
    }

    bool readPattern(std::uint32_t offset, Lines& lines) {
        for (;;) {
            music::StoredLine line;
            if (!music::readLine(module, offset, line))
                return fail("read past the end at offset " + std::to_string(offset));
            if (line.number >= music::linesPerPattern)
                return fail("line number " + std::to_string(line.number) + " above 63");
            // Refused because the entries of both copies would otherwise run together in one list.
            if (lines.count(line.number)) return fail("line " + std::to_string(line.number) + " stored twice");
            auto& entries = lines[line.number];
            std::uint32_t at = line.entries;
            // The entry is stored before its channel is tested, so when the walk stops,
            // entries.back() is the one to name in the message.
            const auto walked = music::walkEntries(module, at, [&](const music::ChannelEntry& entry) {
                entries.push_back(entry);
                return entry.channel < music::channelCount;
            });
            if (walked == music::LineWalk::stopped)
                return fail("channel " + std::to_string(entries.back().channel) + " above 8");
            if (walked == music::LineWalk::pastEnd) return fail("read past the end at offset " + std::to_string(at));
            if (line.last) return true;
            // The walk has moved at past this line's entries, which is where the next line begins.
            offset = at;
        }
    }

    void read() {
        const music::ModuleFacts facts = music::readModuleFacts(module);
        if (facts.fault != music::ModuleFault::none) {
            fail(music::describeFault(facts.fault));
            return;
        }
        const music::ModuleLayout& layout = facts.layout;
        summary.speed = layout.speed;
        summary.hasDescription = layout.hasDescription;
        if (layout.hasDescription) {
            std::uint8_t byte = 0;
            for (std::uint32_t at = music::headerBytes;
                 music::readByte(module, at, byte) && byte != music::descriptionEnd; ++at)
                summary.description += static_cast<char>(byte);
        }
        for (std::size_t number = 1; number <= music::instrumentCount; ++number) {
            // Instruments count from 1 and the table from 0. An offset of 0 means not defined, and
            // the summary's slot then stays empty, which startVolume and playLine test for.
            const std::uint16_t at = layout.instrumentTable[number - 1];
            if (at == 0) continue;
            std::array<std::uint8_t, music::instrumentBytes> registers{};
            std::copy_n(module.bytes + at, registers.size(), registers.begin());
            summary.instruments[number] = registers;
        }
        summary.instrumentCount = facts.instrumentsDefined();
        for (std::uint32_t i = 0; i < layout.orderLength; ++i) {
            std::uint8_t entry = 0;
            music::readByte(module, layout.orderList + i, entry);
            summary.order.push_back(entry);
        }
        std::array<Lines, music::patternCount> patterns;
        for (std::uint8_t n = 0; n < music::patternCount; ++n) {
            if (!music::ModuleFacts::has(facts.patterns, n)) continue;
            // A pattern that cannot be read ends the reading before the walk; the summary keeps
            // what was gathered so far.
            if (!readPattern(music::patternOffset(module, layout.patternTable, n), patterns[n])) return;
        }
        summary.nonEmptyPatterns = facts.patternsWithData();
        summary.storedLines = facts.storedLines;
        for (int number = 1; number <= music::effectMask; ++number)
            if (music::ModuleFacts::has(facts.effects, number)) summary.effects.insert(number);
        walk(patterns);
    }

    // An instrument that is not defined counts as full volume.
    int startVolume(int instrument) const {
        const auto& registers = summary.instruments[static_cast<std::size_t>(instrument)];
        return registers ? music::volumeOfLevel((*registers)[music::carrierLevelByte]) : fullVolume;
    }

    // One pass of the order list, played by the player: it decides which lines play, in what
    // order and for how many ticks, and what volume each channel has come to; the stored entries
    // of each line played give its note events.
    void walk(const std::array<Lines, music::patternCount>& patterns) {
        // Checked for the whole list before playing starts; entries with the jump flag are not
        // pattern numbers and are let through.
        for (const int entry : summary.order) {
            if (!(entry & music::jumpMarkerFlag) && entry >= music::patternCount) {
                fail("pattern number above " + std::to_string(music::patternCount - 1));
                return;
            }
        }
        PlayThrough run(bytes);
        // Last instrument set on each channel, 0 before the first; it is kept from line to line,
        // while the volumes are taken afresh from the player.
        std::array<int, music::channelCount> instrument{};
        std::vector<long> lineStarts;
        for (long tick = 0; tick < static_cast<long>(music::longestPassTicks); ++tick) {
            const PlayThrough::Next next = run.next();
            if (next.lineTick) {
                lineStarts.push_back(tick);
                static const Lines noLines;
                const bool stored = next.pattern < music::patternCount;
                // Called before run.tick(), so the player still holds what the earlier lines left.
                // A pattern number out of range plays as an empty line.
                playLine(stored ? patterns[static_cast<std::size_t>(next.pattern)] : noLines, next.line, run.player(),
                         tick, instrument);
            }
            if (run.tick().orderWrapped) {
                // The wrap is reported while the last line still has ticks to run, and these are
                // added: a wrap on tick 378 with 5 left gives 384.
                summary.loopTicks = tick + 1 + run.player().speedCountdown;
                break;
            }
        }
        // A wrap gives at least 1, so 0 means the tick limit was reached without one.
        if (summary.loopTicks == 0) {
            fail("the order list never wraps");
            return;
        }
        // A line lasts until the next one starts, and the last until the loop ends: starts 0, 6
        // and 12 with 18 loop ticks give 6, 6 and 6.
        for (std::size_t i = 0; i < lineStarts.size(); ++i)
            summary.lineTicks.push_back(
                static_cast<int>((i + 1 < lineStarts.size() ? lineStarts[i + 1] : summary.loopTicks) - lineStarts[i]));
    }

    void playLine(const Lines& pattern, int line, const music::PlayerState& player, long tick,
                  std::array<int, music::channelCount>& instrument) {
        std::array<int, music::channelCount> volume{};
        for (std::size_t c = 0; c < music::channelCount; ++c)
            volume[c] = music::volumeOfLevel(player.channels[c].carrierLevel);
        const int position = player.orderPosition;
        // Added before the early return, so that a line without entries also has its place and
        // these lists stay in step with lineTicks.
        std::string& played = summary.playedLines.emplace_back();
        summary.linePositions.push_back(position);
        summary.lineNumbers.push_back(line);
        const auto it = pattern.find(line);
        if (it == pattern.end()) return;
        for (const auto& e : it->second) {
            played += {static_cast<char>(e.channel), static_cast<char>(e.note), static_cast<char>(e.instrumentEffect),
                       static_cast<char>(e.parameter)};
            const std::uint8_t fx = music::effectOf(e.instrumentEffect);
            const int number = music::instrumentOf(e.note, e.instrumentEffect);
            const int note = e.note & music::noteMask;
            const int octave = (e.note >> music::octaveShift) & music::octaveMask;
            const std::size_t c = e.channel;
            const bool glide = fx == effect::toneSlide;
            if (e.note != 0) {
                NoteEvent event{tick, e.channel, -1, instrument[c], volume[c], glide, position, line};
                // A note with a tone slide leaves the channel's instrument and volume as they
                // were.
                if (!glide && number != 0) {
                    instrument[c] = number;
                    if (summary.instruments[static_cast<std::size_t>(number)]) volume[c] = startVolume(number);
                }
                // Note 12 is the C of the next octave: note 12 in octave 3 is 48 and note 1 in
                // octave 4 is 49, the numbering parseNoteName uses. Other values leave -1.
                if (note >= 1 && note <= semitonesPerOctave)
                    event.semitone = semitonesPerOctave * (note == semitonesPerOctave ? octave + 1 : octave) +
                                     (note == semitonesPerOctave ? 0 : note);
                if (!glide || event.semitone >= 0) {
                    event.instrument = instrument[c];
                    // Applied before the event is stored, so it carries the volume its own line
                    // sets.
                    if (fx == effect::setVolume) volume[c] = std::min(fullVolume, static_cast<int>(e.parameter));
                    event.volume = volume[c];
                    summary.events.push_back(event);
                    summary.channelsUsed.insert(e.channel);
                }
            }
            // Needed again for entries without a note, which skip the block above.
            if (fx == effect::setVolume) volume[c] = std::min(fullVolume, static_cast<int>(e.parameter));
            if (fx == effect::patternBreak && e.parameter < music::linesPerPattern)
                return;   // the entries after it are not played
        }
    }
};

}   // namespace

// The summary comes back even after a fault, filled up to that point, so error has to be looked at
// first.
ModuleSummary readModule(std::span<const std::uint8_t> module) {
    Reader reader{module, {module.data(), static_cast<std::uint32_t>(module.size())}, {}};
    reader.read();
    return reader.summary;
}

}   // namespace tunec

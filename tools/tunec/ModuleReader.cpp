// Module reading through the player's own reader of the format (src/music/ModuleFormat), with the
// checks a compiled module must also pass, and a line-level walk of one pass through the order list.
#include "ModuleReader.hpp"

#include <algorithm>
#include <map>

#include "music/EffectNumbers.hpp"
#include "music/ModuleFormat.hpp"
#include "music/PlayerRules.hpp"

namespace tunec {
namespace {

namespace effect = music::effect;

constexpr int semitonesPerOctave = 12;
constexpr int fullVolume = music::maxVolume;

using Lines = std::map<int, std::vector<music::ChannelEntry>>;

struct Reader {
    music::RadModule module;
    ModuleSummary summary;

    bool fail(const std::string& message) {
        if (!summary.error) summary.error = message;
        return false;
    }

    bool readPattern(std::uint32_t offset, Lines& lines) {
        for (;;) {
            music::StoredLine line;
            if (!music::readLine(module, offset, line)) return fail("read past the end at offset " + std::to_string(offset));
            if (line.number >= music::linesPerPattern) return fail("line number " + std::to_string(line.number) + " above 63");
            if (lines.count(line.number)) return fail("line " + std::to_string(line.number) + " stored twice");
            auto& entries = lines[line.number];
            std::uint32_t at = line.entries;
            const auto walked = music::walkEntries(module, at, [&](const music::ChannelEntry& entry) {
                entries.push_back(entry);
                return entry.channel < music::channelCount;
            });
            if (walked == music::LineWalk::stopped) return fail("channel " + std::to_string(entries.back().channel) + " above 8");
            if (walked == music::LineWalk::pastEnd) return fail("read past the end at offset " + std::to_string(at));
            if (line.last) return true;
            offset = at;
        }
    }

    void read() {
        music::ModuleLayout layout;
        if (const music::ModuleFault fault = music::readModuleLayout(module, layout); fault != music::ModuleFault::none) {
            fail(music::describeFault(fault));
            return;
        }
        summary.speed = layout.speed;
        summary.hasDescription = layout.hasDescription;
        if (layout.hasDescription) {
            std::uint8_t byte = 0;
            for (std::uint32_t at = music::headerBytes; music::readByte(module, at, byte) && byte != music::descriptionEnd; ++at)
                summary.description += static_cast<char>(byte);
        }
        for (std::size_t number = 1; number <= music::instrumentCount; ++number) {
            const std::uint16_t at = layout.instrumentTable[number - 1];
            if (at == 0) continue;
            std::array<std::uint8_t, music::instrumentBytes> registers{};
            std::copy_n(module.bytes + at, registers.size(), registers.begin());
            summary.instruments[number] = registers;
            ++summary.instrumentCount;
        }
        for (std::uint32_t i = 0; i < layout.orderLength; ++i) {
            std::uint8_t entry = 0;
            music::readByte(module, layout.orderList + i, entry);
            summary.order.push_back(entry);
        }
        std::array<Lines, music::patternCount> patterns;
        for (std::uint8_t n = 0; n < music::patternCount; ++n) {
            const std::uint16_t offset = music::patternOffset(module, layout.patternTable, n);
            if (offset == 0) continue;
            if (!readPattern(offset, patterns[n])) return;
            ++summary.nonEmptyPatterns;
            summary.storedLines += static_cast<int>(patterns[n].size());
            for (const auto& [line, entries] : patterns[n])
                for (const auto& e : entries)
                    if (music::effectOf(e.instrumentEffect) != effect::none) summary.effects.insert(music::effectOf(e.instrumentEffect));
        }
        walk(patterns);
    }

    int startVolume(int instrument) const {
        const auto& registers = summary.instruments[static_cast<std::size_t>(instrument)];
        return registers ? music::volumeOfLevel((*registers)[music::carrierLevelByte]) : fullVolume;
    }

    void walk(const std::array<Lines, music::patternCount>& patterns) {
        std::array<int, music::channelCount> instrument{};
        std::array<int, music::channelCount> volume{};
        volume.fill(fullVolume);
        int speed = summary.speed;
        int startLine = 0;
        for (std::size_t position = 0; position < summary.order.size(); ++position) {
            const int entry = summary.order[position];
            if (entry & music::jumpMarkerFlag) break;   // a jump marker ends the pass
            if (entry >= music::patternCount) {
                fail("pattern number above " + std::to_string(music::patternCount - 1));
                return;
            }
            const Lines& pattern = patterns[static_cast<std::size_t>(entry)];
            int line = startLine;
            startLine = 0;
            for (; line < music::linesPerPattern; ++line) {
                std::array<int, music::channelCount> slide{};
                bool broke = false;
                std::string& played = summary.playedLines.emplace_back();
                summary.linePositions.push_back(static_cast<int>(position));
                summary.lineNumbers.push_back(line);
                if (auto it = pattern.find(line); it != pattern.end()) {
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
                            NoteEvent event{summary.loopTicks, e.channel, -1, instrument[c], volume[c], glide,
                                            static_cast<int>(position), line};
                            if (!glide && number != 0) {
                                instrument[c] = number;
                                if (summary.instruments[static_cast<std::size_t>(number)]) volume[c] = startVolume(number);
                            }
                            if (note >= 1 && note <= semitonesPerOctave)
                                event.semitone = semitonesPerOctave * (note == semitonesPerOctave ? octave + 1 : octave) +
                                                 (note == semitonesPerOctave ? 0 : note);
                            if (!glide || event.semitone >= 0) {
                                event.instrument = instrument[c];
                                if (fx == effect::setVolume) volume[c] = std::min(fullVolume, static_cast<int>(e.parameter));
                                event.volume = volume[c];
                                summary.events.push_back(event);
                                summary.channelsUsed.insert(e.channel);
                            }
                        }
                        if (fx == effect::setVolume) volume[c] = std::min(fullVolume, static_cast<int>(e.parameter));
                        if (fx == effect::volumeSlide || fx == effect::toneSlideWithVolumeSlide) {
                            slide[c] = -music::volumeSlideStep(e.parameter);
                        }
                        if (fx == effect::setSpeed) speed = e.parameter;
                        if (fx == effect::patternBreak && e.parameter < music::linesPerPattern) {
                            broke = true;
                            startLine = e.parameter;
                            break;
                        }
                    }
                }
                const int ticks = static_cast<int>(music::lineTicks(static_cast<std::uint8_t>(speed), broke));
                for (std::size_t c = 0; c < music::channelCount; ++c) volume[c] = std::clamp(volume[c] + slide[c] * ticks, 0, fullVolume);
                summary.loopTicks += ticks;
                summary.lineTicks.push_back(ticks);
                if (broke) break;
            }
        }
    }
};

}  // namespace

ModuleSummary readModule(std::span<const std::uint8_t> module) {
    Reader reader{{module.data(), static_cast<std::uint32_t>(module.size())}, {}};
    reader.read();
    return reader.summary;
}

}  // namespace tunec

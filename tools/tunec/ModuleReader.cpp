// Module reading and a line-level walk of one pass through the order list.
#include "ModuleReader.hpp"

#include <algorithm>
#include <map>

namespace tunec {
namespace {

struct RawEntry {
    int channel = 0;
    std::uint8_t note = 0;
    std::uint8_t instrumentEffect = 0;
    std::uint8_t parameter = 0;
};

struct Reader {
    std::span<const std::uint8_t> bytes;
    ModuleSummary summary;

    bool fail(const std::string& message) {
        if (!summary.error) summary.error = message;
        return false;
    }
    std::optional<std::uint8_t> at(std::size_t offset) {
        if (offset >= bytes.size()) {
            fail("read past the end at offset " + std::to_string(offset));
            return std::nullopt;
        }
        return bytes[offset];
    }

    bool readPattern(std::size_t offset, std::map<int, std::vector<RawEntry>>& lines) {
        for (;;) {
            auto lineByte = at(offset++);
            if (!lineByte) return false;
            int line = *lineByte & 0x7F;
            if (line >= 64) return fail("line number " + std::to_string(line) + " above 63");
            if (lines.count(line)) return fail("line " + std::to_string(line) + " stored twice");
            auto& entries = lines[line];
            for (;;) {
                auto channel = at(offset);
                auto note = at(offset + 1);
                auto instrumentEffect = at(offset + 2);
                if (!channel || !note || !instrumentEffect) return false;
                offset += 3;
                RawEntry entry{*channel & 0x7F, *note, *instrumentEffect, 0};
                if (entry.channel > 8) return fail("channel " + std::to_string(entry.channel) + " above 8");
                if ((*instrumentEffect & 0x0F) != 0) {
                    auto parameter = at(offset++);
                    if (!parameter) return false;
                    entry.parameter = *parameter;
                }
                entries.push_back(entry);
                if (*channel & 0x80) break;
            }
            if (*lineByte & 0x80) return true;
        }
    }

    void read() {
        static constexpr std::string_view rad = "RAD ";
        if (bytes.size() < 18) {
            fail("shorter than the header");
            return;
        }
        for (std::size_t i = 0; i < rad.size(); ++i)
            if (bytes[i] != rad[i]) fail("no signature");
        if (bytes[16] != 0x10) fail("version is not 10h");
        if (summary.error) return;
        summary.speed = bytes[17] & 0x1F;
        summary.hasDescription = (bytes[17] & 0x80) != 0;
        std::size_t p = 18;
        if (summary.hasDescription) {
            while (true) {
                auto c = at(p++);
                if (!c) return;
                if (*c == 0) break;
                summary.description += static_cast<char>(*c);
            }
        }
        for (;;) {
            auto number = at(p++);
            if (!number) return;
            if (*number == 0) break;
            if (*number > 31) {
                fail("instrument number above 31");
                return;
            }
            if (p + 11 > bytes.size()) {
                fail("instrument cut short");
                return;
            }
            std::array<std::uint8_t, 11> registers{};
            for (std::size_t i = 0; i < 11; ++i) registers[i] = bytes[p + i];
            if (!summary.instruments[*number]) ++summary.instrumentCount;
            summary.instruments[*number] = registers;
            p += 11;
        }
        auto orderLength = at(p++);
        if (!orderLength) return;
        if (*orderLength == 0) {
            fail("order length 0");
            return;
        }
        for (int i = 0; i < *orderLength; ++i) {
            auto entry = at(p++);
            if (!entry) return;
            summary.order.push_back(*entry);
        }
        std::size_t table = p;
        if (table + 64 > bytes.size()) {
            fail("pattern offset table cut short");
            return;
        }
        std::array<std::map<int, std::vector<RawEntry>>, 32> patterns;
        for (std::size_t n = 0; n < 32; ++n) {
            std::size_t offset = bytes[table + 2 * n] | bytes[table + 2 * n + 1] << 8;
            if (offset == 0) continue;
            if (!readPattern(offset, patterns[n])) return;
            ++summary.nonEmptyPatterns;
            summary.storedLines += static_cast<int>(patterns[n].size());
            for (const auto& [line, entries] : patterns[n])
                for (const auto& e : entries)
                    if (e.instrumentEffect & 0x0F) summary.effects.insert(e.instrumentEffect & 0x0F);
        }
        walk(patterns);
    }

    void walk(const std::array<std::map<int, std::vector<RawEntry>>, 32>& patterns) {
        std::array<int, 9> instrument{};
        std::array<int, 9> volume{};
        volume.fill(63);
        int speed = summary.speed;
        int startLine = 0;
        for (std::size_t position = 0; position < summary.order.size(); ++position) {
            int entry = summary.order[position];
            if (entry & 0x80) break;   // a jump marker ends the pass
            if (entry > 31) {
                fail("pattern number above 31");
                return;
            }
            const auto& pattern = patterns[static_cast<std::size_t>(entry)];
            int line = startLine;
            startLine = 0;
            for (; line < 64; ++line) {
                std::array<int, 9> slide{};
                bool broke = false;
                std::string& played = summary.playedLines.emplace_back();
                summary.linePositions.push_back(static_cast<int>(position));
                if (auto it = pattern.find(line); it != pattern.end()) {
                    for (const auto& e : it->second) {
                        played += {static_cast<char>(e.channel), static_cast<char>(e.note),
                                   static_cast<char>(e.instrumentEffect), static_cast<char>(e.parameter)};
                        int fx = e.instrumentEffect & 0x0F;
                        int number = (e.note & 0x80 ? 16 : 0) | e.instrumentEffect >> 4;
                        int note = e.note & 0x0F;
                        int octave = (e.note >> 4) & 7;
                        std::size_t c = static_cast<std::size_t>(e.channel);
                        if (e.note != 0) {
                            NoteEvent event{summary.loopTicks, e.channel, -1, instrument[c], volume[c], fx == 3,
                                            static_cast<int>(position), line};
                            if (fx != 3 && number != 0) {
                                instrument[c] = number;
                                if (summary.instruments[static_cast<std::size_t>(number)])
                                    volume[c] = 63 - ((*summary.instruments[static_cast<std::size_t>(number)])[2] & 0x3F);
                            }
                            if (note >= 1 && note <= 12) event.semitone = note == 12 ? 12 * (octave + 1) : 12 * octave + note;
                            if (fx != 3 || event.semitone >= 0) {
                                event.instrument = instrument[c];
                                if (fx == 0x0C) volume[c] = std::min(63, static_cast<int>(e.parameter));
                                event.volume = volume[c];
                                summary.events.push_back(event);
                                summary.channelsUsed.insert(e.channel);
                            }
                        }
                        if (fx == 0x0C) volume[c] = std::min(63, static_cast<int>(e.parameter));
                        if (fx == 0x0A || fx == 0x05) {
                            int v = e.parameter;
                            slide[c] = v >= 50 ? v - 50 : -v;
                        }
                        if (fx == 0x0F) speed = e.parameter;
                        if (fx == 0x0D && e.parameter < 64) {
                            broke = true;
                            startLine = e.parameter;
                            break;
                        }
                    }
                }
                int ticks = (speed == 0 ? 256 : speed) + (broke ? 1 : 0);
                for (std::size_t c = 0; c < 9; ++c) volume[c] = std::clamp(volume[c] + slide[c] * ticks, 0, 63);
                summary.loopTicks += ticks;
                if (broke) break;
            }
        }
    }
};

}  // namespace

ModuleSummary readModule(std::span<const std::uint8_t> module) {
    Reader reader{module, {}};
    reader.read();
    return reader.summary;
}

}  // namespace tunec

// Builds RAD version 1 module images for tests, benchmarks and the fuzz corpus, from a few
// readable calls: header, instruments, order list and pattern lines.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace musictest {

using Bytes = std::vector<std::uint8_t>;
using InstrumentBytes = std::array<std::uint8_t, 11>;

// One channel's event on a line. The fields hold raw bytes, so a test can also store values that
// no helper would make.
struct Entry {
    std::uint8_t channel = 0;
    std::uint8_t note = 0;               // the note byte as stored
    std::uint8_t instrumentEffect = 0;   // as stored
    std::uint8_t parameter = 0;          // stored only when the effect is not 0
};

// The note byte for a note (1..12, 15 key off) in an octave, with bit 4 of the instrument number.
constexpr std::uint8_t noteByte(int octave, int note, int instrument = 0) {
    // Instrument 17 with note 9 in octave 4 gives 0xC9: 0x80 for the instrument's bit 4, 0x40 for
    // the octave, 9 for the note. The instrument's low four bits go into instrumentEffectByte().
    return static_cast<std::uint8_t>(((instrument & 0x10) ? 0x80 : 0) | (octave << 4) | note);
}
constexpr std::uint8_t instrumentEffectByte(int instrument, int effect) {
    return static_cast<std::uint8_t>(((instrument & 0x0F) << 4) | effect);
}

// A note started on a channel, optionally with an instrument and an effect.
inline Entry noteOn(int channel, int octave, int note, int instrument = 0, int effect = 0, int parameter = 0) {
    return {static_cast<std::uint8_t>(channel), noteByte(octave, note, instrument),
            instrumentEffectByte(instrument, effect), static_cast<std::uint8_t>(parameter)};
}
// An effect without a note.
inline Entry effect(int channel, int effectNumber, int parameter) {
    return {static_cast<std::uint8_t>(channel), 0, instrumentEffectByte(0, effectNumber),
            static_cast<std::uint8_t>(parameter)};
}
inline Entry keyOff(int channel, int instrument = 0) {
    return {static_cast<std::uint8_t>(channel), noteByte(0, 15, instrument), instrumentEffectByte(instrument, 0), 0};
}
// Takes the bytes as stored, with no packing of octave, note, instrument or effect.
inline Entry raw(int channel, int note, int instrumentEffect, int parameter = 0) {
    return {static_cast<std::uint8_t>(channel), static_cast<std::uint8_t>(note),
            static_cast<std::uint8_t>(instrumentEffect), static_cast<std::uint8_t>(parameter)};
}

// Needs at least one entry, because the mark that ends a line sits on its last entry. Lines are
// written in the order given, not sorted by number.
struct Line {
    int number = 0;
    std::vector<Entry> entries;
};
using Pattern = std::vector<Line>;

// A recognisable instrument: byte k holds base + k.
inline InstrumentBytes instrumentWithBase(std::uint8_t base) {
    InstrumentBytes bytes{};
    for (std::size_t k = 0; k < bytes.size(); ++k) bytes[k] = static_cast<std::uint8_t>(base + k);
    return bytes;
}

// Setters collect the parts and return the builder for chaining; build() lays them out and may be
// called again after changes. The defaults give version 0x10, speed 6 and an order list that names
// pattern 0, which has no data until pattern() adds some.
class ModuleBuilder {
public:
    ModuleBuilder& speed(int ticksPerLine) {
        // Replaces only the low five bits, so a description flag set earlier stays.
        flags_ = static_cast<std::uint8_t>((flags_ & ~0x1F) | (ticksPerLine & 0x1F));
        return *this;
    }
    ModuleBuilder& flags(std::uint8_t flags) {
        // Replaces the whole byte, the description bit included, so call it before description().
        flags_ = flags;
        return *this;
    }
    ModuleBuilder& version(std::uint8_t version) {
        version_ = version;
        return *this;
    }
    ModuleBuilder& description(std::string text) {
        // The flag is set even for empty text, which is then stored as a lone 00h. A zero byte
        // inside the text would end it early.
        flags_ |= 0x80;
        description_ = std::move(text);
        return *this;
    }
    ModuleBuilder& instrument(int number, InstrumentBytes bytes) {
        // Appended without a check for duplicates, so a test can define one number twice. Number 0
        // would read as the end of the list.
        instruments_.push_back({static_cast<std::uint8_t>(number), bytes});
        return *this;
    }
    ModuleBuilder& orders(std::vector<std::uint8_t> entries) {
        orders_ = std::move(entries);
        return *this;
    }
    ModuleBuilder& pattern(int number, Pattern lines) {
        // The number must be 0 to 31 to fall inside the 64-byte offset table.
        patterns_[number] = std::move(lines);
        return *this;
    }
    // Points a pattern number at any offset (or leaves a dangling one) instead of at built data.
    ModuleBuilder& patternOffset(int number, std::uint16_t offset) {
        forcedOffsets_[number] = offset;
        return *this;
    }

    // Where the order list, the offset table and each pattern's data lie, known after build().
    std::size_t orderListOffset() const { return orderListOffset_; }
    std::size_t patternTableOffset() const { return patternTableOffset_; }
    // The place of the built data, even when patternOffset() points the table elsewhere. Throws
    // for a pattern that has no lines or wasn't built.
    std::size_t patternDataOffset(int number) const { return patternOffsets_.at(number); }

    Bytes build() {
        // Sixteen signature bytes, then version at 16 and flags at 17, so the description or the
        // first instrument begins at 18.
        Bytes out{'R', 'A', 'D', ' ', 'b', 'y', ' ', 'R', 'E', 'A', 'L', 'i', 'T', 'Y', '!', '!'};
        out.push_back(version_);
        out.push_back(flags_);
        if (flags_ & 0x80) {
            out.insert(out.end(), description_.begin(), description_.end());
            out.push_back(0);
        }
        for (const auto& [number, bytes] : instruments_) {
            out.push_back(number);
            out.insert(out.end(), bytes.begin(), bytes.end());
        }
        out.push_back(0);
        out.push_back(static_cast<std::uint8_t>(orders_.size()));
        orderListOffset_ = out.size();
        out.insert(out.end(), orders_.begin(), orders_.end());
        patternTableOffset_ = out.size();
        // Thirty-two two-byte offsets; one left at 0 means that the pattern has no data.
        out.resize(out.size() + 64, 0);
        patternOffsets_.clear();
        for (const auto& [number, lines] : patterns_) {
            if (lines.empty()) continue;
            patternOffsets_[number] = out.size();
            setWord(out, patternTableOffset_ + 2 * number, static_cast<std::uint16_t>(out.size()));
            for (std::size_t l = 0; l < lines.size(); ++l) {
                const Line& line = lines[l];
                out.push_back(static_cast<std::uint8_t>(line.number | (l + 1 == lines.size() ? 0x80 : 0)));
                for (std::size_t e = 0; e < line.entries.size(); ++e) {
                    const Entry& entry = line.entries[e];
                    out.push_back(static_cast<std::uint8_t>(entry.channel | (e + 1 == line.entries.size() ? 0x80 : 0)));
                    out.push_back(entry.note);
                    out.push_back(entry.instrumentEffect);
                    // The low four bits are the effect, so 0x10 makes a three-byte entry and 0x1C
                    // a four-byte one. A parameter stored without an effect would be read as the
                    // next channel byte.
                    if (entry.instrumentEffect & 0x0F) out.push_back(entry.parameter);
                }
            }
        }
        // Done last, so a forced offset wins over the one written for built data.
        for (const auto& [number, offset] : forcedOffsets_) setWord(out, patternTableOffset_ + 2 * number, offset);
        return out;
    }

private:
    static void setWord(Bytes& out, std::size_t at, std::uint16_t value) {
        // Low byte first: 0x1234 is stored as 34h, 12h.
        out[at] = static_cast<std::uint8_t>(value);
        out[at + 1] = static_cast<std::uint8_t>(value >> 8);
    }

    std::uint8_t version_ = 0x10;
    std::uint8_t flags_ = 6;
    std::string description_;
    std::vector<std::pair<std::uint8_t, InstrumentBytes>> instruments_;
    std::vector<std::uint8_t> orders_{0};
    std::map<int, Pattern> patterns_;
    std::map<int, std::uint16_t> forcedOffsets_;
    std::size_t orderListOffset_ = 0;
    std::size_t patternTableOffset_ = 0;
    std::map<int, std::size_t> patternOffsets_;
};

}   // namespace musictest

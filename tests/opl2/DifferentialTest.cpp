// The chip's cached envelopes, skipped envelope checks and precomputed steps against the plain model that
// works everything out again in every sample, on random register streams.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "PlainChip.hpp"
#include "opl2/Chip.hpp"

namespace opl2::testing {
namespace {

struct StreamKind {
    const char* name;
    std::uint8_t rhythmKept;     // the bits of a random BDh value kept
    std::uint8_t rhythmForced;   // and those set
    int longestGap;              // samples between writes, at least one
};

// A random register write of the kinds music makes: notes on and off, frequency slides, level and rate
// changes, waveforms, connections, feedback, tremolo and vibrato depths, and (for rhythm streams) drum keys.
std::pair<std::uint8_t, std::uint8_t> randomWrite(std::mt19937& random, const StreamKind& kind) {
    const auto pick = [&random](int below) { return static_cast<int>(random() % static_cast<unsigned>(below)); };
    const int channel = pick(channelCount);
    const int op = pick(2) == 0 ? modulatorOf(channel) : carrierOf(channel);
    const auto offset = static_cast<std::uint8_t>(operatorOffset(op));
    const auto value = static_cast<std::uint8_t>(random());
    switch (pick(12)) {
    case 0:
    case 1: return {static_cast<std::uint8_t>(0xB0 + channel), static_cast<std::uint8_t>(value & 0x3F)};
    case 2: return {static_cast<std::uint8_t>(0xA0 + channel), value};
    case 3: return {static_cast<std::uint8_t>(0x20 + offset), value};
    case 4: return {static_cast<std::uint8_t>(0x40 + offset), value};
    case 5:
    case 6: return {static_cast<std::uint8_t>(0x60 + offset), value};
    case 7: return {static_cast<std::uint8_t>(0x80 + offset), value};
    case 8: return {static_cast<std::uint8_t>(0xE0 + offset), value};
    case 9: return {static_cast<std::uint8_t>(0xC0 + channel), value};
    case 10: return {Registers::rhythm, static_cast<std::uint8_t>((value & kind.rhythmKept) | kind.rhythmForced)};
    default:
        return {pick(8) == 0 ? Registers::keyboardSplit : Registers::test, static_cast<std::uint8_t>(value & 0x60)};
    }
}

TEST(Differential, CachedChipMatchesThePlainModelOnRandomStreams) {
    for (const StreamKind kind :
         {StreamKind{"melodic, writes a sample or more apart", 0xC0, 0x00, 4},
          StreamKind{"melodic, sparse writes", 0xC0, 0x00, 600}, StreamKind{"rhythm", 0xFF, 0x20, 60},
          StreamKind{"rhythm mode switched on and off", 0xFF, 0x00, 60}}) {
        SCOPED_TRACE(kind.name);
        std::mt19937 random(20261224);
        Chip chip;
        PlainChip plain;
        chip.write(Registers::test, 0x20);
        plain.write(Registers::test, 0x20);
        std::vector<std::int16_t> cached;
        std::size_t played = 0;
        while (played < 120'000) {
            const auto [reg, value] = randomWrite(random, kind);
            chip.write(reg, value);
            plain.write(reg, value);
            // The chip renders the gap to the next write in one call; the model one sample at a time.
            cached.resize(1 + random() % static_cast<unsigned>(kind.longestGap));
            chip.generate(cached.data(), cached.size());
            for (const std::int16_t fromChip : cached) {
                ASSERT_EQ(fromChip, plain.sample()) << "sample " << played;
                ++played;
            }
        }
    }
}

}   // namespace
}   // namespace opl2::testing

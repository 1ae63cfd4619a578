// Emulator speed with all nine channels sounding, reported as a multiple of real time (the chip's own rate).
// Instructions per sample: the fixed-iteration runs render exactly 100 blocks of 1024 samples, so under
//   valgrind --tool=callgrind --toggle-collect="opl2::Chip::generate(short*, unsigned long)"
//       build/bench/opl2/opl2_bench --benchmark_filter=NineChannels/iterations
// the instruction count divided by 102400 is the cost of one sample. NineChannelsPlayingNotes/iterations
// renders 72 ticks of 1419 samples (102168) and needs opl2::Chip::write collected as well; so does
// RhythmModeSwitching/iterations, the same notes with rhythm mode turned on and off every tick.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

#include "opl2/Chip.hpp"

namespace {

constexpr double chipRateHz = double{opl2::masterClockHz} / opl2::clocksPerSample;
constexpr std::size_t blockSamples = 1024;

// Nine FM voices with feedback, vibrato and tremolo on some, a slow decay, keyed on: every operator works.
opl2::Chip nineSoundingChannels(bool rhythm) {
    opl2::Chip chip;
    chip.write(0x01, 0x20);
    chip.write(0xBD, rhythm ? 0xFF : 0xC0);
    for (int channel = 0; channel < opl2::channelCount; ++channel) {
        const auto modulator = static_cast<std::uint8_t>(opl2::operatorOffset(opl2::modulatorOf(channel)));
        const auto carrier = static_cast<std::uint8_t>(opl2::operatorOffset(opl2::carrierOf(channel)));
        const auto at = [](int base, int offset) { return static_cast<std::uint8_t>(base + offset); };
        chip.write(at(0x20, modulator), static_cast<std::uint8_t>(0x21 | (channel % 3 == 0 ? 0xC0 : 0)));
        chip.write(at(0x20, carrier), static_cast<std::uint8_t>(0x01 | (channel % 2 == 0 ? 0x40 : 0x20)));
        chip.write(at(0x40, modulator), 0x18);
        chip.write(at(0x40, carrier), 0x08);
        chip.write(at(0x60, modulator), 0xF2);
        chip.write(at(0x60, carrier), 0xE1);
        chip.write(at(0x80, modulator), 0x33);
        chip.write(at(0x80, carrier), 0x24);
        chip.write(at(0xE0, modulator), static_cast<std::uint8_t>(channel % 4));
        chip.write(at(0xA0, channel), static_cast<std::uint8_t>(0x50 + 19 * channel));
        chip.write(at(0xC0, channel), static_cast<std::uint8_t>(0x0A | (channel % 2)));
        chip.write(at(0xB0, channel), static_cast<std::uint8_t>(0x31 + 4 * (channel % 3)));
    }
    return chip;
}

void generateBlocks(benchmark::State& state, bool rhythm) {
    opl2::Chip chip = nineSoundingChannels(rhythm);
    std::array<std::int16_t, blockSamples> block{};
    for (auto _ : state) {
        chip.generate(block.data(), block.size());
        benchmark::DoNotOptimize(block.data());
        benchmark::ClobberMemory();
    }
    const double samples = static_cast<double>(state.iterations()) * blockSamples;
    state.counters["xRealTime"] = benchmark::Counter(samples / chipRateHz, benchmark::Counter::kIsRate);
    state.SetItemsProcessed(static_cast<std::int64_t>(samples));
}

void NineChannels(benchmark::State& state) { generateBlocks(state, false); }
void SixChannelsAndRhythm(benchmark::State& state) { generateBlocks(state, true); }

// The same nine voices played as a tune plays them: each player tick (1419 samples) three channels are
// released and struck again at a new pitch, and every channel's carrier level moves, the writes two
// samples apart at the start of the tick as on the hosts' timeline. With rhythm switching, every tick
// also turns rhythm mode on with all five drums struck, or off again, while the notes sound.
constexpr std::size_t tickSamples = 1419;

void playNotes(benchmark::State& state, bool rhythmSwitching) {
    opl2::Chip chip = nineSoundingChannels(false);
    std::array<std::int16_t, tickSamples> block{};
    unsigned tick = 0;
    for (auto _ : state) {
        std::size_t at = 0;
        const auto write = [&chip, &block, &at](int reg, int value) {
            chip.write(static_cast<std::uint8_t>(reg), static_cast<std::uint8_t>(value));
            chip.generate(block.data() + at, 2);
            at += 2;
        };
        for (unsigned n = 0; n < 3; ++n) {
            const unsigned channel = (3 * tick + n) % opl2::channelCount;
            const int octave = 0x31 + 4 * static_cast<int>((tick + n) % 3);
            write(0xB0 + static_cast<int>(channel), octave & 0x1F);
            write(0xA0 + static_cast<int>(channel), static_cast<int>((0x50 + 37 * tick + 11 * n) & 0xFF));
            write(0xB0 + static_cast<int>(channel), octave);
        }
        for (int channel = 0; channel < opl2::channelCount; ++channel) {
            write(0x40 + opl2::operatorOffset(opl2::carrierOf(channel)),
                  static_cast<int>((tick + 3 * static_cast<unsigned>(channel)) % 24));
        }
        if (rhythmSwitching) write(0xBD, tick % 2 == 0 ? 0xFF : 0xC0);
        chip.generate(block.data() + at, block.size() - at);
        benchmark::DoNotOptimize(block.data());
        benchmark::ClobberMemory();
        ++tick;
    }
    const double samples = static_cast<double>(state.iterations()) * tickSamples;
    state.counters["xRealTime"] = benchmark::Counter(samples / chipRateHz, benchmark::Counter::kIsRate);
    state.SetItemsProcessed(static_cast<std::int64_t>(samples));
}

void NineChannelsPlayingNotes(benchmark::State& state) { playNotes(state, false); }
void RhythmModeSwitching(benchmark::State& state) { playNotes(state, true); }

}   // namespace

BENCHMARK(NineChannels);
BENCHMARK(SixChannelsAndRhythm);
BENCHMARK(NineChannelsPlayingNotes);
BENCHMARK(RhythmModeSwitching);
BENCHMARK(NineChannels)->Iterations(100);
BENCHMARK(SixChannelsAndRhythm)->Iterations(100);
BENCHMARK(NineChannelsPlayingNotes)->Iterations(72);
BENCHMARK(RhythmModeSwitching)->Iterations(72);
BENCHMARK_MAIN();

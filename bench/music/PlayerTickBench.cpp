// playerTick on a busy module: all nine channels get an entry on every line at speed 1, with
// notes, instrument loads and pitch, volume and tone slides, so every tick is a line tick.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "SampleModules.hpp"
#include "music/Player.hpp"

namespace {

// A chip that only counts writes; the port pauses stay, as on the real card.
class CountingChip final : public platform::Platform {
public:
    std::uint64_t writes = 0;
    void setVideoMode(std::uint8_t) override {}
    void writeDac(std::uint8_t, const platform::Rgb6*, std::size_t) override {}
    void waitRetrace() override {}
    platform::FrameBuffer& frameBuffer() override { return screen_; }
    bool keystrokeWaiting() override { return false; }
    platform::Keystroke takeKeystroke() override { return {}; }
    std::uint8_t readKeyboardPort() override { return 0; }
    void disableInterrupts() override {}
    void enableInterrupts() override {}
    void initFpu() override {}
    void dosPrint(const char*) override {}
    void dosTerminate(std::uint8_t) override {}
    void oplWriteAddress(std::uint16_t, std::uint8_t) override {}
    std::uint8_t oplReadStatus(std::uint16_t) override { return 0; }
    void oplWriteData(std::uint16_t, std::uint8_t) override { ++writes; }
private:
    platform::FrameBuffer screen_;
};

class NoDisplay final : public music::DisplayYield {
public:
    void yieldFrame() override {}
};

void busyTicks(benchmark::State& state, int speed) {
    musictest::ModuleBuilder builder = musictest::busyModule();
    builder.speed(speed);
    const musictest::Bytes image = builder.build();
    static CountingChip chip;
    NoDisplay display;
    music::PlayerState player;
    music::startModule(player, {image.data(), static_cast<std::uint32_t>(image.size())}, chip, display);
    chip.writes = 0;
    for (auto _ : state) {
        music::playerTick(player, chip);
        benchmark::DoNotOptimize(player);
    }
    state.counters["writes/tick"] = benchmark::Counter(static_cast<double>(chip.writes) / state.iterations());
}

void lineEveryTick(benchmark::State& state) { busyTicks(state, 1); }
void lineEverySixTicks(benchmark::State& state) { busyTicks(state, 6); }

}  // namespace

BENCHMARK(lineEveryTick);
BENCHMARK(lineEverySixTicks);
BENCHMARK_MAIN();

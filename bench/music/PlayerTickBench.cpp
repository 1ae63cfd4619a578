// playerTick on a busy module: all nine channels get an entry on every line at speed 1, with
// notes, instrument loads and pitch, volume and tone slides. At speed 1 every tick plays a line;
// at speed 6 one tick in six does, and the others run only the slides.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "SampleModules.hpp"
#include "common/HostMachine.hpp"
#include "music/Player.hpp"

namespace {

// The host machine, with only a counter listening to the chip: the port pauses stay, as on the card.
class WriteCounter final : public common::RegisterObserver {
public:
    std::uint64_t writes = 0;
    void onRegisterWrite(const common::RegisterWrite&) override { ++writes; }
};

class Machine final : public common::HostMachine {};

class NoDisplay final : public music::DisplayYield {
public:
    void yieldFrame() override {}
};

void busyTicks(benchmark::State& state, int speed) {
    musictest::ModuleBuilder builder = musictest::busyModule();
    builder.speed(speed);
    const musictest::Bytes image = builder.build();
    static Machine chip;
    static WriteCounter counter;
    static bool attached = false;
    if (!attached) chip.attach(counter);
    attached = true;
    NoDisplay display;
    music::PlayerState player;
    music::startModule(player, {image.data(), static_cast<std::uint32_t>(image.size())}, chip, display);
    counter.writes = 0;
    for (auto _ : state) {
        music::playerTick(player, chip);
        benchmark::DoNotOptimize(player);
    }
    state.counters["writes/tick"] = benchmark::Counter(static_cast<double>(counter.writes) / state.iterations());
}

void lineEveryTick(benchmark::State& state) { busyTicks(state, 1); }
void lineEverySixTicks(benchmark::State& state) { busyTicks(state, 6); }

}   // namespace

BENCHMARK(lineEveryTick);
BENCHMARK(lineEverySixTicks);
BENCHMARK_MAIN();

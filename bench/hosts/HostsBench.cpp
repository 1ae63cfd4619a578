// Timing of the recorder's work per retrace: the show itself on the host machine, and a screenshot.
#include <benchmark/benchmark.h>

#include <memory>

#include "common/HostMachine.hpp"
#include "common/Png.hpp"
#include "show/Show.hpp"

namespace {

// Ends the run after a set number of retraces, as --frames does.
class CountedMachine final : public common::HostMachine {
public:
    explicit CountedMachine(std::uint64_t frames) : HostMachine(nullptr), frames_(frames) {}
    void waitRetrace() override {
        if (retraces() == frames_) throw Stop{};
        advanceRetrace();
    }

private:
    std::uint64_t frames_;
};

// One headless minute of the show (4205 retraces) per iteration, without any output.
void showMinute(benchmark::State& state) {
    constexpr std::uint64_t minute = 4205;
    for (auto _ : state) {
        auto core = std::make_unique<show::Core>();
        CountedMachine machine(minute);
        try {
            show::runShow(*core, machine);
        } catch (const common::HostMachine::Stop&) {}
        benchmark::DoNotOptimize(machine.screen().pixels[0]);
    }
    state.counters["retraces/s"] =
        benchmark::Counter(static_cast<double>(minute), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(showMinute)->Unit(benchmark::kMillisecond);

// What --screenshot costs a retrace: the screen through the DAC, then the PNG.
void screenshot(benchmark::State& state) {
    auto core = std::make_unique<show::Core>();
    CountedMachine machine(100);
    try {
        show::runShow(*core, machine);
    } catch (const common::HostMachine::Stop&) {}
    for (auto _ : state) {
        const std::vector<std::uint8_t> png = common::encodePng(platform::screenWidth, platform::screenHeight,
                                                                common::screenToRgb(machine.screen(), machine.dac()));
        benchmark::DoNotOptimize(png.data());
    }
}
BENCHMARK(screenshot)->Unit(benchmark::kMicrosecond);

}   // namespace

BENCHMARK_MAIN();

// The sound path's cost: the output stage per second of chip output, and retrace-play rendering
// a whole built-in tune to a WAV (the program as a user runs it, start-up included).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "audio/OutputStage.hpp"
#include "audio/Timeline.hpp"

using namespace audio;

namespace {

constexpr double chipRate = static_cast<double>(chipMasterClockHz) / static_cast<double>(chipClocksPerSample);

void outputStage(benchmark::State& state) {
    const auto rate = static_cast<std::uint32_t>(state.range(0));
    std::vector<std::int16_t> second(static_cast<std::size_t>(chipRate));
    for (std::size_t n = 0; n < second.size(); ++n)
        second[n] = static_cast<std::int16_t>(9000 * std::sin(n * 0.057) + 3000 * std::sin(n * 0.31));
    OutputStage stage(rate);
    std::vector<std::int16_t> out;
    for (auto _ : state) {
        out.clear();
        // A retrace's worth at a time, as the hosts feed it.
        for (std::size_t at = 0; at < second.size(); at += 709) {
            stage.push(std::span(second).subspan(at, std::min<std::size_t>(709, second.size() - at)), out);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["x_realtime"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(outputStage)->Arg(48'000)->Arg(44'100)->Arg(49'716)->Arg(96'000)->Unit(benchmark::kMillisecond);

void playWholeTune(benchmark::State& state) {
    const std::string command = std::string(RETRACE_PLAY) + " --builtin " + std::to_string(state.range(0)) +
                                " --wav /tmp/retrace-audio-bench.wav";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) state.SkipWithError("retrace-play failed");
    }
}
BENCHMARK(playWholeTune)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

}   // namespace

BENCHMARK_MAIN();

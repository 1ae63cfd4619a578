// One frame of animation with the whole chain in flight: 12 sprites, 340 stars, the scroller and
// the colour rotation. The machine does nothing but hold the screen, so only the core is measured.
//
// Time:         display_bench
// Instructions: valgrind --tool=callgrind --toggle-collect='*measuredFrame*' display_bench
//               --benchmark_min_time=0.01, then divide the collected Ir by the calls of measuredFrame
//               (the calls= lines under its cfn= in callgrind.out.*); the warm-up is not collected.
#include <benchmark/benchmark.h>

#include <memory>

#include "display/FrameUpdate.hpp"
#include "display/Particles.hpp"
#include "display/Sprites.hpp"
#include "platform/QuietPlatform.hpp"

namespace {

constexpr int framesUntilTheChainIsFull = 60;

// Kept out of line so callgrind can collect exactly the measured frames.
[[gnu::noinline]] void measuredFrame(display::Effects& effects, platform::Platform& machine) {
    display::frameUpdate(effects, 0, machine);
}

void frameUpdateWithFullChain(benchmark::State& state) {
    auto effects = std::make_unique<display::Effects>();
    auto machine = std::make_unique<platform::QuietPlatform>();
    display::placeFirstSprite(effects->sprites);
    display::setUpParticleField(*effects);
    for (int i = 0; i < framesUntilTheChainIsFull; ++i) display::frameUpdate(*effects, 0, *machine);
    if (effects->sprites.activeSprites != display::maxSprites) state.SkipWithError("chain not full");
    for (auto _ : state) {
        measuredFrame(*effects, *machine);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(frameUpdateWithFullChain);

}   // namespace

BENCHMARK_MAIN();

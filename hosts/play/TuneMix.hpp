// A tune's mix made on its own, as --wav writes it (the same samples), handed on as it is made:
// for the encoders and the loudness meter, which take the sound rather than a file.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "music/ModuleFormat.hpp"

namespace play {

using MixSink = std::function<void(std::span<const std::int16_t> samples)>;
// Makes a mix and hands it on.
using MixRender = std::function<void(const MixSink& sink)>;

// Plays `ticks` ticks of the module (accepted: the caller has checked it) and hands its mix at
// `rateHz` to `sink`, faded out over the last `fadeSeconds`.
void renderMix(music::RadModule module, std::uint64_t ticks, double fadeSeconds, std::uint32_t rateHz,
               const MixSink& sink);

}   // namespace play

/*
 * Runs a private chip to the sample asked for and grades each channel's attenuation against the
 * least it has had.
 */
#include "audio/FadeWatch.hpp"

#include <algorithm>

namespace audio {
namespace {

Loudness loudnessAt(int depth) {
    return depth < FadeWatch::halfDepth     ? Loudness::full
           : depth < FadeWatch::quietDepth  ? Loudness::half
           : depth < FadeWatch::silentDepth ? Loudness::quiet
                                            : Loudness::silent;
}

}   // namespace

RollLoudness FadeWatch::heardAt(std::uint64_t sample) {
    // The samples are rendered only to advance the chip, then discarded.
    samples_.clear();
    chip_.renderUntil(sample, samples_);
    RollLoudness heard{};
    for (int channel = 0; channel < chipChannels; ++channel) {
        const opl2::ChannelFade fade = chip_.chip().fadeOf(channel);
        int& loudest = loudest_[static_cast<std::size_t>(channel)];
        // Lowered before the subtractions below, so fade.full never lies under it.
        loudest = std::min(loudest, fade.full);
        ChannelLoudness& loudness = heard[static_cast<std::size_t>(channel)];
        if (fade.full >= opl2::maxLevel) continue;   // not heard in the output
        loudness.reach = loudnessAt(fade.full - loudest);
        loudness.now = loudnessAt(fade.full + fade.depth - loudest);
        // An attack starts deep in attenuation and would otherwise be graded silent.
        if (fade.rising) loudness.now = std::max(loudness.now, Loudness::quiet);
    }
    return heard;
}

}   // namespace audio

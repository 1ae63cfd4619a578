#include "audio/FadeWatch.hpp"

#include <algorithm>

namespace audio {

RollLoudness FadeWatch::heardAt(std::uint64_t sample) {
    samples_.clear();
    chip_.renderUntil(sample, samples_);
    RollLoudness heard{};
    for (int channel = 0; channel < chipChannels; ++channel) {
        const opl2::ChannelFade fade = chip_.chip().fadeOf(channel);
        int& loudest = loudest_[static_cast<std::size_t>(channel)];
        loudest = std::min(loudest, fade.full);
        const int depth = fade.full >= opl2::maxLevel ? silentDepth : fade.full + fade.depth - loudest;
        Loudness& loudness = heard[static_cast<std::size_t>(channel)];
        loudness = depth < halfDepth     ? Loudness::full
                   : depth < quietDepth  ? Loudness::half
                   : depth < silentDepth ? Loudness::quiet
                                         : Loudness::silent;
        if (fade.rising) loudness = std::max(loudness, Loudness::quiet);
    }
    return heard;
}

}   // namespace audio

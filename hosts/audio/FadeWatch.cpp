#include "audio/FadeWatch.hpp"

namespace audio {

std::uint16_t FadeWatch::heardAt(std::uint64_t sample) {
    samples_.clear();
    chip_.renderUntil(sample, samples_);
    std::uint16_t heard = 0;
    for (int channel = 0; channel < chipChannels; ++channel) {
        const opl2::ChannelFade fade = chip_.chip().fadeOf(channel);
        if (fade.rising || fade.depth < silentDepth) heard = static_cast<std::uint16_t>(heard | 1u << channel);
    }
    return heard;
}

}   // namespace audio

/*
 * Turns timed register writes into PCM. Every voice has its own chip and output stage and gets
 * each write at the same chip sample, so stems stay in step with the mix. Rendering takes one
 * voice after another up to an end point, fades it if asked, and hands it to the sink; writes
 * before that point must have been made by then.
 */
#include "audio/SoundTrack.hpp"

#include <algorithm>
#include <cmath>

namespace audio {

SoundTrack::SoundTrack(std::uint32_t rateHz, bool withStems, std::uint64_t clockHz)
    : rateHz_(rateHz), clockHz_(clockHz) {
    voices_.push_back(std::make_unique<Voice>(allChannels, rateHz, clockHz));
    for (int channel = 0; withStems && channel < chipChannels; ++channel) {
        voices_.push_back(std::make_unique<Voice>(static_cast<std::uint16_t>(1u << channel), rateHz, clockHz));
    }
}

std::uint64_t SoundTrack::write(std::uint64_t retrace, std::uint32_t indexInRetrace, std::uint8_t reg,
                                std::uint8_t value) {
    const std::uint64_t sample = clock_.place(retrace, indexInRetrace);
    for (auto& voice : voices_) voice->chip.write(sample, reg, value);
    return sample;
}

void SoundTrack::writeAt(std::uint64_t sample, std::uint8_t reg, std::uint8_t value) {
    for (auto& voice : voices_) voice->chip.write(sample, reg, value);
}

void SoundTrack::finishAtSample(std::uint64_t sample, const PcmSink& sink) { render(sample, true, sink); }

void SoundTrack::renderTo(std::uint64_t retrace, const PcmSink& sink) {
    render(chipSampleAtRetrace(retrace), false, sink);
}

void SoundTrack::finish(std::uint64_t retrace, const PcmSink& sink) {
    // Writes can run past the retrace: 400 in retrace 0 end at sample 798, so the sound goes on to
    // 800 rather than stopping at retrace 1's 709.
    render(std::max(chipSampleAtRetrace(retrace), clock_.nextFree()), true, sink);
}

void SoundTrack::setFade(std::uint64_t start, std::uint64_t end) {
    // The end is at least one output sample after the start, so the gain's divisor is never 0.
    fade_ = {samplesAtRate(start, rateHz_, clockHz_),
             std::max(samplesAtRate(end, rateHz_, clockHz_), samplesAtRate(start, rateHz_, clockHz_) + 1)};
}

void SoundTrack::setRateCorrection(double fraction) {
    for (auto& voice : voices_) voice->output.setRateCorrection(fraction);
}

void SoundTrack::render(std::uint64_t end, bool last, const PcmSink& sink) {
    std::size_t produced = 0;
    for (std::size_t v = 0; v < voices_.size(); ++v) {
        Voice& voice = *voices_[v];
        chipSamples_.clear();
        voice.chip.renderUntil(end, chipSamples_);
        pcm_.clear();
        voice.output.push(chipSamples_, pcm_);
        if (last) voice.output.finish(pcm_);
        if (fade_) {
            const auto [from, to] = *fade_;
            for (std::size_t i = 0; i < pcm_.size(); ++i) {
                const std::uint64_t at = emitted_ + i;
                if (at < from) continue;
                // A fade from 100 to 104 has gains of 1, 0.75, 0.5 and 0.25, then 0.
                const double gain = at >= to ? 0.0 : static_cast<double>(to - at) / static_cast<double>(to - from);
                pcm_[i] = static_cast<std::int16_t>(std::lround(pcm_[i] * gain));
            }
        }
        produced = pcm_.size();
        // The next voice reuses pcm_, so the sink must use or copy the samples before it returns.
        if (!pcm_.empty()) sink(static_cast<int>(v), pcm_);
    }
    // Added once, after the loop, so that each voice fades from the same position. The voices
    // share rate, clock and end, so one count serves them all.
    emitted_ += produced;
}

}   // namespace audio

// A run's sound as PCM: register writes placed on the timeline, the chip, the card's output
// stage at one rate, and optionally one more chip per channel for stems. The recorder, the
// module player and the live host all make their sound here, so they make the same sound.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "audio/ChipStream.hpp"
#include "audio/OutputStage.hpp"

namespace audio {

// Voice 0 is the mix; with stems, voice 1 + n is channel n alone.
using PcmSink = std::function<void(int voice, std::span<const std::int16_t> samples)>;

class SoundTrack {
public:
    // `clockHz`: the chip's clock, for a log made at another than the AdLib's.
    SoundTrack(std::uint32_t rateHz, bool withStems, std::uint64_t clockHz = chipMasterClockHz);

    // Places a write made in `retrace` as its `indexInRetrace`-th; returns its chip sample.
    std::uint64_t write(std::uint64_t retrace, std::uint32_t indexInRetrace, std::uint8_t reg, std::uint8_t value);
    // A write whose chip sample its caller has placed (a log's, on its own time); samples never
    // decrease from one write to the next.
    void writeAt(std::uint64_t sample, std::uint8_t reg, std::uint8_t value);
    // Everything before retrace n is known: hands the PCM up to there to the sink.
    void renderTo(std::uint64_t retrace, const PcmSink& sink);
    // The run ended at retrace n: renders up to there (and past any write still waiting) and flushes.
    void finish(std::uint64_t retrace, const PcmSink& sink);
    // The same, at chip sample n rather than a retrace.
    void renderToSample(std::uint64_t sample, const PcmSink& sink) { render(sample, false, sink); }
    void finishAtSample(std::uint64_t sample, const PcmSink& sink);

    // Fades every voice out linearly from chip sample `start` to `end`, silent after it.
    void setFade(std::uint64_t start, std::uint64_t end);
    // Live only: see Resampler::setRateCorrection.
    void setRateCorrection(double fraction);

    std::uint32_t rateHz() const { return rateHz_; }
    int voices() const { return static_cast<int>(voices_.size()); }
    // Chip samples rendered so far.
    std::uint64_t position() const { return voices_.front()->chip.position(); }

private:
    struct Voice {
        Voice(std::uint16_t mask, std::uint32_t rateHz, std::uint64_t clockHz) : chip(mask), output(rateHz, clockHz) {}
        ChipStream chip;
        OutputStage output;
    };
    void render(std::uint64_t end, bool last, const PcmSink& sink);

    std::uint32_t rateHz_;
    std::uint64_t clockHz_;
    WriteClock clock_;
    std::vector<std::unique_ptr<Voice>> voices_;
    std::optional<std::pair<std::uint64_t, std::uint64_t>> fade_;   // in output samples
    std::uint64_t emitted_ = 0;                                     // output samples per voice so far
    std::vector<std::int16_t> chipSamples_;
    std::vector<std::int16_t> pcm_;
};

}   // namespace audio

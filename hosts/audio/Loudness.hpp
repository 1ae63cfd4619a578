// Loudness as music players level it: EBU R128 integrated loudness (libebur128) and the sample
// peak of each track, the album's loudness over all its tracks together, and the gains that
// bring them to the two reference levels in use: ReplayGain's -18 LUFS in FLAC files, R128's
// -23 LUFS in Opus files (as a Q7.8 number of decibels).
#pragma once

#include <ebur128.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace audio {

class LoudnessMeter {
public:
    explicit LoudnessMeter(std::uint32_t rateHz);
    ~LoudnessMeter();
    LoudnessMeter(LoudnessMeter&&) noexcept;
    LoudnessMeter& operator=(LoudnessMeter&&) noexcept;

    void add(std::span<const std::int16_t> samples);
    // In LUFS; -infinity for a track with nothing loud enough to measure (silence).
    double loudness() const;
    // The largest sample's magnitude, 1 for full scale.
    double peak() const;
    std::uint64_t samples() const { return samples_; }

    // The loudness of several tracks heard as one.
    static double together(std::span<const LoudnessMeter* const> meters);

private:
    ebur128_state* state_ = nullptr;
    std::uint64_t samples_ = 0;
};

constexpr double replayGainReferenceLufs = -18;
constexpr double r128ReferenceLufs = -23;

// The gain in dB that brings `loudnessLufs` to `referenceLufs`; 0 where nothing was measured.
double gainTo(double referenceLufs, double loudnessLufs);

// Tag values: "-6.54 dB", "0.987654", and the Q7.8 integer of an R128_*_GAIN ("-1674").
std::string replayGainText(double gainDb);
std::string peakText(double peak);
std::string r128GainText(double gainDb);

}   // namespace audio

/*
 * Counts a channel's hits by kind and pitch, then judges from the totals whether it plays drums.
 */
#include "audio/DrumTally.hpp"

#include <algorithm>
#include <cmath>
#include <functional>

namespace audio {

void DrumTally::add(const RollHit& hit) {
    ++hits_;
    if (hit.rhythm) ++rhythm_;
    if (hit.drop >= slideSemitones) ++slid_;
    if (hit.fellSilent) ++percussive_;
    // Pitches outside the span count in the end bins.
    const long bin = std::clamp(std::lround(hit.semitone) - rollBottomSemitone, 0L, long{pitchBins - 1});
    ++byPitch_[static_cast<std::size_t>(bin)];
}

bool DrumTally::drums() const {
    // Doubling avoids rounding: 3 of 5 hits pass, 2 do not.
    const auto most = [this](std::uint32_t count) { return hits_ != 0 && 2 * count >= hits_; };
    if (most(rhythm_) || most(slid_)) return true;
    std::array<std::uint32_t, pitchBins> sorted = byPitch_;
    std::partial_sort(sorted.begin(), sorted.begin() + pitches, sorted.end(), std::greater<>());
    // Of 20 hits, these three pitches must hold 18.
    const std::uint32_t onFew = sorted[0] + sorted[1] + sorted[2];
    return hits_ >= fewestHits && 10 * onFew >= 9 * hits_ && most(percussive_);
}

}   // namespace audio

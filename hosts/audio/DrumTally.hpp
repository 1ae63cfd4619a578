// Whether a channel plays drums, told from the hits it strikes.
#pragma once

#include <array>
#include <cstdint>

#include "audio/NoteDecoder.hpp"

namespace audio {

// A channel plays drums when at least half of its hits are drum hits, which are those struck by a
// rhythm-mode drum key, those whose pitch falls an octave or more (a kick's slide), and, on a channel
// of at least eight hits of which nine in ten strike at most three pitches, those that fall silent
// while their key is held (a snare, a hat, a shaker).
class DrumTally {
public:
    static constexpr double slideSemitones = 12;
    static constexpr std::uint32_t fewestHits = 8;
    static constexpr std::uint32_t pitches = 3;

    void add(const RollHit& hit);
    bool any() const { return hits_ != 0; }
    bool drums() const;

private:
    // Struck pitches by whole semitone over the span the chip can sound, from its lowest.
    static constexpr int pitchBins = rollTopSemitone - rollBottomSemitone + 1;
    std::uint32_t hits_ = 0, rhythm_ = 0, slid_ = 0, percussive_ = 0;
    std::array<std::uint32_t, pitchBins> byPitch_{};
};

}   // namespace audio

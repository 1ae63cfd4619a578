// Loudness as EBU R128 measures it: the sound K-weighted (a high shelf and a high-pass), its mean
// square in blocks of 400 ms every 100 ms, and the integrated loudness of a stretch of them, gated
// at -70 LUFS and 10 LU under the stretch's own level.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace review {

constexpr double loudnessBlockSeconds = 0.4;
constexpr double loudnessStepSeconds = 0.1;

struct LoudnessBlocks {
    std::vector<double> meanSquare;   // block i starts at i × 100 ms
};

// The sound as the loudness measure hears it, of full scale.
std::vector<float> kWeighted(std::span<const std::int16_t> samples, int rate);

LoudnessBlocks loudnessBlocks(std::span<const std::int16_t> samples, int rate);

// The integrated loudness, in LUFS, of the blocks that lie wholly within [fromSeconds, toSeconds);
// nothing when no block is above the gates.
std::optional<double> integratedLoudness(const LoudnessBlocks& blocks, double fromSeconds, double toSeconds);

}   // namespace review

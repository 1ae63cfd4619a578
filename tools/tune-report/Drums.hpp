// Drum hits measured from a channel rendered alone: where a kick's pitch ends, how much of a
// snare's or clap's first 80 ms is crack (0.5-4 kHz), how much of a hat's energy is thump (20 to
// 150 Hz; below 20 Hz, a wave's offset, counts for neither). A hit lasts from when it sounds
// until the channel's next event sounds, or the longest a measure needs.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace review {

enum class DrumKind { kick, snare, hat, other };

// By the instrument's name: kick, bassdrum, bd..., ...drum are kicks; snare, clap and slap snares;
// hat and open hats.
DrumKind drumKind(const std::string& instrumentName);

struct Hit {
    double startSeconds = 0;   // into the rendering, when the hit sounds
    double endSeconds = 0;
};

// The frequency of the last 80 ms of the hit before it has fallen 30 dB under its peak.
std::optional<double> kickEndHz(std::span<const std::int16_t> samples, int rate, const Hit& hit);
// The share of the first 80 ms's energy from 0.5 to 4 kHz.
std::optional<double> crackShare(std::span<const std::int16_t> samples, int rate, const Hit& hit);
// The share of the first 150 ms's energy from 20 to 150 Hz.
std::optional<double> thumpShare(std::span<const std::int16_t> samples, int rate, const Hit& hit);

}   // namespace review

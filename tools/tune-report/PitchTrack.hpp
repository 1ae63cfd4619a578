// The sounding pitch of a channel rendered alone, against the notes written for it. A note in tune
// has its partials at whole multiples of a base frequency (the written note, or half of it with a
// x0.5 operator); each frame's spectrum is matched with a comb of those multiples, moved up or
// down, and the move that fits best is how far the note sounds from where it is written.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "Spectrum.hpp"

namespace review {

constexpr double offPitchCents = 30;

struct WrittenNote {
    double startSeconds = 0;
    double endSeconds = 0;       // the channel's next event
    double settledSeconds = 0;   // from here on the note holds its pitch (a glide has arrived)
    double baseHz = 0;
};

struct OffStretch {
    std::size_t note = 0;   // index into the notes
    double startSeconds = 0;
    double seconds = 0;
    double cents = 0;   // the median of its frames
};

class PitchListener {
public:
    PitchListener(std::span<const std::int16_t> samples, int rate);

    // How many cents the sound in the window around `centreSeconds` sits from the base's
    // multiples, within about 8 semitones either way; nothing when it is below -50 dBFS.
    std::optional<double> cents(double centreSeconds, double baseHz);
    // RMS of the window, of full scale.
    double level(double centreSeconds) const;

    static constexpr double windowSeconds = 2048.0 / 12000;

private:
    std::vector<float> samples_;   // at a quarter of the rate
    double rate_ = 0;
    Spectrum spectrum_{2048};

    std::span<const float> window(double centreSeconds) const;
};

// The stretches of a beat or more (`minimumSeconds`) in which a settled note sounds more than
// 30 cents from where it is written.
std::vector<OffStretch> offPitchStretches(PitchListener& listener, const std::vector<WrittenNote>& notes,
                                          double minimumSeconds);

}   // namespace review

// The chip run beside a piano roll on the same writes at the same samples as the sound, so that the
// roll can end each note where it falls silent. A channel counts as heard while its loudest heard
// operator stands less than 30 dB under its full loudness, or is still rising in its attack: the
// depth to which the tune language's fade times are measured.
#pragma once

#include <cstdint>
#include <vector>

#include "audio/ChipStream.hpp"

namespace audio {

class FadeWatch {
public:
    static constexpr int silentDepth = 160;   // 30 dB in the envelope's steps of 0.1875 dB

    // Samples must not decrease from one write to the next.
    void write(std::uint64_t sample, std::uint8_t reg, std::uint8_t value) { chip_.write(sample, reg, value); }
    // Runs the chip up to `sample` (if it is not there yet); the channels heard there, bit n for channel n.
    std::uint16_t heardAt(std::uint64_t sample);

private:
    ChipStream chip_;
    std::vector<std::int16_t> samples_;
};

}   // namespace audio

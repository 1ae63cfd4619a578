// The chip run beside a piano roll on the same writes at the same samples as the sound, so that the
// roll can end each note where it falls silent and shade it by how loud it is. A channel's level is
// its loudest heard operator's attenuation, envelope, total level and all, so a fade by volume counts
// as much as a decay; it is judged against the loudest the channel could have sounded so far (the
// least total level it has had, its envelope at full). A channel is heard while it stands less than
// 30 dB under that (the depth to which the tune language's fade times are measured) or is still
// rising in its attack.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "audio/ChipStream.hpp"
#include "audio/NoteDecoder.hpp"

namespace audio {

class FadeWatch {
public:
    // In the envelope's steps of 0.1875 dB: 30 dB, and the 10 dB steps of loudness under it.
    static constexpr int silentDepth = 160;
    static constexpr int halfDepth = 53;
    static constexpr int quietDepth = 107;

    FadeWatch() { loudest_.fill(opl2::maxLevel); }

    // Samples must not decrease from one write to the next.
    void write(std::uint64_t sample, std::uint8_t reg, std::uint8_t value) { chip_.write(sample, reg, value); }
    // Runs the chip up to `sample` (if it is not there yet); how loud each channel is heard there.
    RollLoudness heardAt(std::uint64_t sample);

private:
    ChipStream chip_;
    std::vector<std::int16_t> samples_;
    std::array<int, chipChannels> loudest_{};   // the least attenuation each channel has had at full
};

}   // namespace audio

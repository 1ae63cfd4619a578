// The emulated chip run along the timeline: register writes queued at the chip sample where
// they take effect, samples generated up to any point asked for. One stream per mix or stem.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "audio/Timeline.hpp"
#include "opl2/Chip.hpp"

namespace audio {

constexpr std::uint16_t allChannels = oplregs::allChannels;
constexpr int chipChannels = opl2::channelCount;

class ChipStream {
public:
    explicit ChipStream(std::uint16_t channelMask = allChannels) { chip_.setChannelMask(channelMask); }

    // Samples must not decrease from one write to the next; one before position() applies at once.
    void write(std::uint64_t sample, std::uint8_t reg, std::uint8_t value) { pending_.push_back({sample, reg, value}); }
    // Appends the chip's samples from position() up to `end`, each write applied before its sample.
    void renderUntil(std::uint64_t end, std::vector<std::int16_t>& out);

    std::uint64_t position() const { return position_; }
    // The chip as it stands after the samples rendered so far, to read, not to write.
    const opl2::Chip& chip() const { return chip_; }

private:
    struct PendingWrite {
        std::uint64_t sample;
        std::uint8_t reg;
        std::uint8_t value;
    };

    opl2::Chip chip_;
    std::deque<PendingWrite> pending_;
    std::uint64_t position_ = 0;
};

}   // namespace audio

// A VGM 1.51 log of a single YM3812 at 3,579,545 Hz: register writes with the waits between
// them on the format's 44,100 Hz timebase, closed by a GD3 tag. Positions are converted from
// absolute chip samples, so the waits never drift. Host-side, no host API.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "opl2/Registers.hpp"

namespace audio {

constexpr std::uint32_t vgmRateHz = 44'100;

// The tag's texts, UTF-8 here; empty ones are left out as the format allows.
struct Gd3Tag {
    std::string title;
    std::string game;
    std::string system;
    std::string author;
    std::string date;
    std::string creator;
    std::string notes;
};

// The VGM sample on which chip sample n falls.
std::uint64_t vgmSampleAt(std::uint64_t chipSample);

// The shortest encoding of a wait, as the format's commands.
void appendVgmWait(std::vector<std::uint8_t>& out, std::uint64_t samples);

class VgmWriter {
public:
    void write(std::uint64_t chipSample, std::uint8_t reg, std::uint8_t value);
    // The whole file, lasting until chip sample `endChipSample` (or the last write, if later).
    std::vector<std::uint8_t> finish(std::uint64_t endChipSample, const Gd3Tag& tag);

private:
    static constexpr int keyCount = opl2::channelCount + 5;   // the channels, then the five rhythm keys of BDh
    static constexpr std::uint64_t never = ~0ull;

    void key(int index, bool on, std::uint64_t& position);

    std::vector<std::uint8_t> commands_;
    std::uint64_t position_ = 0;            // VGM samples already waited
    std::array<bool, keyCount> keyOn_{};
    std::array<std::uint64_t, keyCount> releasedAt_ = [] {
        std::array<std::uint64_t, keyCount> all{};
        all.fill(never);
        return all;
    }();
};

}  // namespace audio

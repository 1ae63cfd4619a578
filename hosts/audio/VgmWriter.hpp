// A VGM 1.51 log of a single YM3812 at 3,579,545 Hz: register writes with the waits between
// them on the format's 44,100 Hz timebase, closed by a GD3 tag. Positions are converted from
// absolute chip samples, so the waits never drift. The commands stream to the output as they
// come and the header is completed at the end; an output that cannot go back (a pipe, a
// device) gets the whole file at the end, the commands waiting meanwhile in an unnamed
// temporary file. Either way memory stays small however long the log.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "audio/Timeline.hpp"
#include "cli/OutputFile.hpp"
#include "opl2/Registers.hpp"
#include "oplregs/RegisterMap.hpp"

namespace audio {

constexpr std::uint32_t vgmRateHz = 44'100;
constexpr std::uint32_t vgmVersion = 0x151;   // 1.51, in binary-coded decimal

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

// The VGM sample on which chip sample n falls (of a chip run at `clockHz`).
std::uint64_t vgmSampleAt(std::uint64_t chipSample, std::uint64_t clockHz = chipMasterClockHz);
// The longest log the header's 32-bit sample count can describe, in VGM samples.
constexpr std::uint64_t longestVgmSamples = 0xFFFFFFFF;

// The shortest encoding of a wait, as the format's commands.
void appendVgmWait(std::vector<std::uint8_t>& out, std::uint64_t samples);

class VgmWriter {
public:
    // A log of a chip run at `clockHz`, which the header gives.
    explicit VgmWriter(cli::OutputFile& file, std::uint64_t clockHz = chipMasterClockHz);
    ~VgmWriter();
    VgmWriter(const VgmWriter&) = delete;
    VgmWriter& operator=(const VgmWriter&) = delete;

    void write(std::uint64_t chipSample, std::uint8_t reg, std::uint8_t value);
    // Ends the log at chip sample `endChipSample` (or the last write, if later) with the tag and
    // completes the file; false if anything failed (the output says why).
    bool finish(std::uint64_t endChipSample, const Gd3Tag& tag);

private:
    static constexpr int keyCount = opl2::channelCount + 5;   // the channels, then the five rhythm keys of BDh
    static constexpr std::uint64_t never = ~0ull;

    void key(int index, bool on, std::uint64_t& position);
    void flushCommands();
    bool copySpool();

    cli::OutputFile& file_;
    std::uint64_t clockHz_;
    std::FILE* spool_ = nullptr;           // the commands, where the output cannot go back
    std::vector<std::uint8_t> commands_;   // not yet handed on
    std::uint64_t commandBytes_ = 0;       // handed on so far
    std::uint64_t position_ = 0;           // VGM samples already waited
    std::array<bool, keyCount> keyOn_{};
    std::array<std::uint64_t, keyCount> releasedAt_ = [] {
        std::array<std::uint64_t, keyCount> all{};
        all.fill(never);
        return all;
    }();
};

}   // namespace audio

// 16-bit mono PCM in a canonical RIFF/WAVE file, written as the samples come. On an output that
// can go back, the header goes out with empty sizes and is patched at the end. On one that
// cannot (a pipe, a FIFO, a device) the header goes out final, with the length announced in
// advance, and the data is then held to that length: cut short, or filled with silence.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "cli/OutputFile.hpp"

namespace audio {

// The longest sound a WAV file's 32-bit sizes can describe, in samples.
std::uint64_t longestWavFrames();

class WavWriter {
public:
    // `announcedFrames` is needed for an output that cannot go back; without it that output fails.
    WavWriter(cli::OutputFile& file, std::uint32_t rateHz, std::optional<std::uint64_t> announcedFrames = {});

    // False once anything failed (the output says why); later calls then do nothing.
    bool append(std::span<const std::int16_t> samples);
    // Completes the header or the announced length.
    bool finish();

    std::uint64_t frames() const { return frames_; }

    static constexpr std::size_t headerBytes = 44;

private:
    std::array<std::uint8_t, headerBytes> header(std::uint64_t frames) const;
    bool putSamples(std::span<const std::int16_t> samples);

    cli::OutputFile& file_;
    std::uint32_t rateHz_;
    std::optional<std::uint64_t> announcedFrames_;   // only where the header cannot be patched
    std::uint64_t frames_ = 0;
    std::vector<std::uint8_t> bytes_;
};

}   // namespace audio

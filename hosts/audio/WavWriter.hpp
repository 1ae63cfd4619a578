// 16-bit mono PCM in a canonical RIFF/WAVE file. The header goes out first with empty sizes
// and is patched when the recording ends, so the stream must be seekable. Making the file
// appear whole is the caller's business (write to a temporary, rename on success).
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>

namespace audio {

class WavWriter {
public:
    WavWriter(std::FILE* file, std::uint32_t rateHz);

    // False once anything failed; later calls then do nothing.
    bool append(std::span<const std::int16_t> samples);
    // Writes the final sizes and flushes.
    bool finish();

    bool ok() const { return ok_; }
    std::uint64_t frames() const { return frames_; }

private:
    bool writeHeader(std::uint32_t dataBytes);

    std::FILE* file_;
    std::uint32_t rateHz_;
    std::uint64_t frames_ = 0;
    bool ok_ = true;
};

}  // namespace audio

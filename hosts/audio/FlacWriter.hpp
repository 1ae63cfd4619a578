// 16-bit mono FLAC (libFLAC) written as the samples come, with Vorbis comments, a front-cover
// picture, a seek table and room to retag. On an output that can go back, libFLAC completes the
// stream's facts (its checksum, the seek points) at the end; on one that cannot, the length
// announced in advance stands in the header and the seek points stay empty.
#pragma once

#include <FLAC/stream_encoder.h>

#include <cstdint>
#include <span>
#include <vector>

#include "audio/TrackTags.hpp"
#include "cli/OutputFile.hpp"

namespace audio {

class FlacWriter {
public:
    // `frames`: the length of the sound, in samples.
    FlacWriter(cli::OutputFile& file, std::uint32_t rateHz, std::uint64_t frames, const TrackTags& tags);
    ~FlacWriter();
    FlacWriter(const FlacWriter&) = delete;
    FlacWriter& operator=(const FlacWriter&) = delete;

    // False once anything failed (the output says why); later calls then do nothing.
    bool append(std::span<const std::int16_t> samples);
    bool finish();

    // Called back by libFLAC.
    bool put(std::span<const std::uint8_t> bytes);
    bool seek(std::uint64_t offset);
    std::uint64_t position() const { return position_; }
    bool seekable() const { return file_.seekable(); }

private:
    cli::OutputFile& file_;
    FLAC__StreamEncoder* encoder_ = nullptr;
    std::vector<FLAC__StreamMetadata*> blocks_;
    std::vector<std::int32_t> wide_;
    std::uint64_t position_ = 0;   // where libFLAC writes next
    std::uint64_t size_ = 0;       // bytes in the file
    bool finished_ = false;
};

}   // namespace audio

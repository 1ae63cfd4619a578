// Mono Ogg Opus (libopusenc) written as the samples come, with Vorbis comments and a front-cover
// picture in its comment header. The header's output gain stays 0: players level the sound by
// the R128 gains among the comments. An Ogg stream goes out in order, so any output takes it.
#pragma once

#include <opusenc.h>

#include <cstdint>
#include <span>

#include "audio/TrackTags.hpp"
#include "cli/OutputFile.hpp"

namespace audio {

constexpr std::int32_t opusBitrate = 128'000;

class OpusWriter {
public:
    // The stream's serial number is given, not drawn at random, so that a run writes the same
    // file every time.
    OpusWriter(cli::OutputFile& file, std::uint32_t rateHz, const TrackTags& tags, std::int32_t serial);
    ~OpusWriter();
    OpusWriter(const OpusWriter&) = delete;
    OpusWriter& operator=(const OpusWriter&) = delete;

    // False once anything failed (the output says why); later calls then do nothing.
    bool append(std::span<const std::int16_t> samples);
    bool finish();

    cli::OutputFile& file() { return file_; }

private:
    bool check(int status, const char* what);

    cli::OutputFile& file_;
    OggOpusEnc* encoder_ = nullptr;
    bool finished_ = false;
};

}   // namespace audio

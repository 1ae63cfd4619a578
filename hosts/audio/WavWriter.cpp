/*
 * Writes the header first, then each block of samples as little-endian bytes, counting frames as
 * it goes. A seekable output starts with a header for zero frames, which finish replaces using the
 * final count. Any other output gets its final header from the announced length, so append trims
 * and finish pads until the data matches it. The output's own error state decides whether later
 * calls do anything.
 */
#include "audio/WavWriter.hpp"

#include <algorithm>

namespace audio {

namespace {

constexpr std::uint16_t pcmFormat = 1;
constexpr std::uint16_t channels = 1;
constexpr std::uint16_t bitsPerSample = 16;
constexpr std::uint16_t blockAlign = channels * bitsPerSample / 8;
// RIFF sizes are 32-bit: the data must leave room for the rest of the header in the count.
constexpr std::uint64_t maxDataBytes = 0xFFFFFFFFull - (WavWriter::headerBytes - 8);
constexpr std::size_t silenceBlock = 4096;
constexpr const char* tooLong = "the sound is too long for a WAV file's 32-bit sizes";

void put16(std::uint8_t* at, std::uint16_t value) {
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

void put32(std::uint8_t* at, std::uint32_t value) {
    put16(at, static_cast<std::uint16_t>(value));
    put16(at + 2, static_cast<std::uint16_t>(value >> 16));
}

}   // namespace

// With 36 header bytes inside the RIFF count and two bytes a frame, this is (4,294,967,295 - 36) /
// 2 = 2,147,483,629.
std::uint64_t longestWavFrames() { return maxDataBytes / blockAlign; }

WavWriter::WavWriter(cli::OutputFile& file, std::uint32_t rateHz, std::optional<std::uint64_t> announcedFrames)
    : file_(file), rateHz_(rateHz) {
    if (!file_.seekable()) {
        if (!announcedFrames) {
            file_.fail("a pipe or device takes a WAV only when its length is known in advance");
            return;
        }
        if (*announcedFrames > longestWavFrames()) {
            file_.fail(tooLong);
            return;
        }
        announcedFrames_ = announcedFrames;
    }
    file_.write(header(announcedFrames_.value_or(0)));
}

// The frame count must not exceed longestWavFrames(), or the 32-bit sizes would wrap. For 1,000
// frames the data size is 2,000 and the RIFF size 2,036, as that one leaves out its own eight
// leading bytes.
std::array<std::uint8_t, WavWriter::headerBytes> WavWriter::header(std::uint64_t frames) const {
    const auto dataBytes = static_cast<std::uint32_t>(frames * blockAlign);
    std::array<std::uint8_t, headerBytes> bytes{'R', 'I', 'F', 'F', 0,   0,   0,  0, 'W', 'A',
                                                'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0,   0};
    put32(&bytes[4], static_cast<std::uint32_t>(headerBytes - 8 + dataBytes));
    put16(&bytes[20], pcmFormat);
    put16(&bytes[22], channels);
    put32(&bytes[24], rateHz_);
    put32(&bytes[28], rateHz_ * blockAlign);
    put16(&bytes[32], blockAlign);
    put16(&bytes[34], bitsPerSample);
    bytes[36] = 'd', bytes[37] = 'a', bytes[38] = 't', bytes[39] = 'a';
    put32(&bytes[40], dataBytes);
    return bytes;
}

// Reuses bytes_ between calls to spare allocations. Callers have already held the samples to the
// permitted length.
bool WavWriter::putSamples(std::span<const std::int16_t> samples) {
    bytes_.resize(samples.size() * blockAlign);
    for (std::size_t i = 0; i < samples.size(); ++i) put16(&bytes_[i * 2], static_cast<std::uint16_t>(samples[i]));
    frames_ += samples.size();
    return file_.write(bytes_);
}

bool WavWriter::append(std::span<const std::int16_t> samples) {
    if (!file_.ok() || samples.empty()) return file_.ok();
    if (announcedFrames_) {
        // With 1,000 frames announced and 900 written, a block of 256 is cut to 100. Later blocks
        // become empty and still count as success. The subtraction cannot wrap because frames_
        // never passes the announced length.
        samples = samples.first(
            static_cast<std::size_t>(std::min<std::uint64_t>(samples.size(), *announcedFrames_ - frames_)));
        return samples.empty() || putSamples(samples);
    }
    if (frames_ + samples.size() > longestWavFrames()) {
        file_.fail(tooLong);
        return false;
    }
    return putSamples(samples);
}

bool WavWriter::finish() {
    if (!file_.ok()) return false;
    if (!announcedFrames_) return file_.writeAt(0, header(frames_));
    const std::vector<std::int16_t> silence(silenceBlock, 0);
    // Each pass advances frames_ through putSamples, so 10,000 missing frames go out as 4,096,
    // 4,096 and 1,808.
    while (frames_ < *announcedFrames_ && file_.ok()) {
        putSamples(std::span(silence).first(
            static_cast<std::size_t>(std::min<std::uint64_t>(silenceBlock, *announcedFrames_ - frames_))));
    }
    return file_.ok();
}

}   // namespace audio

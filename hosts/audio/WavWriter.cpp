#include "audio/WavWriter.hpp"

#include <array>
#include <vector>

namespace audio {

namespace {

constexpr std::uint16_t pcmFormat = 1;
constexpr std::uint16_t channels = 1;
constexpr std::uint16_t bitsPerSample = 16;
constexpr std::uint16_t blockAlign = channels * bitsPerSample / 8;
constexpr std::uint32_t headerBytes = 44;
// RIFF sizes are 32-bit: the data must leave room for the rest of the header in the count.
constexpr std::uint64_t maxDataBytes = 0xFFFFFFFFull - (headerBytes - 8);

void put16(std::uint8_t* at, std::uint16_t value) {
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

void put32(std::uint8_t* at, std::uint32_t value) {
    put16(at, static_cast<std::uint16_t>(value));
    put16(at + 2, static_cast<std::uint16_t>(value >> 16));
}

}  // namespace

WavWriter::WavWriter(std::FILE* file, std::uint32_t rateHz) : file_(file), rateHz_(rateHz) {
    ok_ = file_ != nullptr && writeHeader(0);
}

bool WavWriter::writeHeader(std::uint32_t dataBytes) {
    std::array<std::uint8_t, headerBytes> header{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E',
                                                 'f', 'm', 't', ' ', 16, 0, 0, 0};
    put32(&header[4], headerBytes - 8 + dataBytes);
    put16(&header[20], pcmFormat);
    put16(&header[22], channels);
    put32(&header[24], rateHz_);
    put32(&header[28], rateHz_ * blockAlign);
    put16(&header[32], blockAlign);
    put16(&header[34], bitsPerSample);
    header[36] = 'd', header[37] = 'a', header[38] = 't', header[39] = 'a';
    put32(&header[40], dataBytes);
    return std::fseek(file_, 0, SEEK_SET) == 0 && std::fwrite(header.data(), 1, header.size(), file_) == header.size();
}

bool WavWriter::append(std::span<const std::int16_t> samples) {
    if (!ok_ || samples.empty()) return ok_;
    if ((frames_ + samples.size()) * blockAlign > maxDataBytes) return ok_ = false;
    std::vector<std::uint8_t> bytes(samples.size() * blockAlign);
    for (std::size_t i = 0; i < samples.size(); ++i) put16(&bytes[i * 2], static_cast<std::uint16_t>(samples[i]));
    ok_ = std::fwrite(bytes.data(), 1, bytes.size(), file_) == bytes.size();
    frames_ += samples.size();
    return ok_;
}

bool WavWriter::finish() {
    if (!ok_) return false;
    ok_ = writeHeader(static_cast<std::uint32_t>(frames_ * blockAlign)) && std::fseek(file_, 0, SEEK_END) == 0 &&
          std::fflush(file_) == 0;
    return ok_;
}

}  // namespace audio

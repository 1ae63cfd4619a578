// Small VGM files for the tests, made here.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace logtest {

using Bytes = std::vector<std::uint8_t>;

inline void put32(Bytes& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// A VGM 1.51 file with a 0x80-byte header, one YM3812 (at the AdLib's clock unless told), and `commands`.
inline Bytes vgm(const Bytes& commands, std::uint32_t version = 0x151, std::uint32_t clockHz = 3'579'545) {
    Bytes bytes(0x80 + commands.size(), 0);
    std::memcpy(bytes.data(), "Vgm ", 4);
    put32(bytes, 0x08, version);
    put32(bytes, 0x34, 0x80 - 0x34);
    put32(bytes, 0x50, clockHz);
    std::copy(commands.begin(), commands.end(), bytes.begin() + 0x80);
    put32(bytes, 0x04, static_cast<std::uint32_t>(bytes.size() - 4));
    return bytes;
}

}   // namespace logtest

/*
 * Turns a palette-indexed screen into RGB bytes and packs RGB bytes into a PNG held in memory.
 * What screenToRgb returns has the layout encodePng expects, so one can feed the other. encodePng
 * builds the scanlines, compresses them with zlib as a single stream, and has putChunk frame the
 * header, data and end marker behind the signature.
 */
#include "common/Png.hpp"

#include <zlib.h>

#include <array>
#include <cassert>
#include <string_view>

namespace common {

namespace {

constexpr std::array<std::uint8_t, 8> pngSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::uint8_t bitDepth = 8;
constexpr std::uint8_t colourTypeRgb = 2;
constexpr std::uint8_t filterNone = 0;

void putBigEndian32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    // Most significant byte first, as PNG requires: 320 becomes 00 00 01 40.
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Length, type, data, then the CRC over type and data.
void putChunk(std::vector<std::uint8_t>& out, std::string_view type, std::span<const std::uint8_t> data) {
    putBigEndian32(out, static_cast<std::uint32_t>(data.size()));
    // Marks where the CRC begins, since the length field before it is not covered.
    const std::size_t typeStart = out.size();
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), data.begin(), data.end());
    const uLong crc = crc32(0L, out.data() + typeStart, static_cast<uInt>(out.size() - typeStart));
    putBigEndian32(out, static_cast<std::uint32_t>(crc));
}

}   // namespace

std::vector<std::uint8_t> screenToRgb(const platform::FrameBuffer& screen, const Dac& dac) {
    std::vector<std::uint8_t> rgb;
    rgb.reserve(platform::visiblePixels * 3);
    for (std::size_t i = 0; i < platform::visiblePixels; ++i) {
        // The pixel byte is an index into dac, not a colour.
        const platform::Rgb6& colour = dac[screen.pixels[i]];
        rgb.push_back(dacTo8Bit(colour.red));
        rgb.push_back(dacTo8Bit(colour.green));
        rgb.push_back(dacTo8Bit(colour.blue));
    }
    return rgb;
}

std::vector<std::uint8_t> encodePng(int width, int height, std::span<const std::uint8_t> rgb) {
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
    assert(width > 0 && height > 0 && rgb.size() == rowBytes * static_cast<std::size_t>(height));

    std::vector<std::uint8_t> raw;
    raw.reserve((rowBytes + 1) * static_cast<std::size_t>(height));
    for (int row = 0; row < height; ++row) {
        // Each PNG row starts with a filter byte, so 320 x 200 gives (960 + 1) x 200 = 192200
        // bytes.
        raw.push_back(filterNone);
        const auto start = rgb.begin() + static_cast<std::ptrdiff_t>(rowBytes * static_cast<std::size_t>(row));
        raw.insert(raw.end(), start, start + static_cast<std::ptrdiff_t>(rowBytes));
    }
    // packedSize goes in as the buffer's capacity, a worst case, and comes back as the bytes used,
    // which the resize below cuts the buffer to.
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::vector<std::uint8_t> packed(packedSize);
    const int result = compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 6);
    assert(result == Z_OK);   // only fails for lack of memory or a short buffer, neither possible here
    (void)result;
    packed.resize(packedSize);

    std::vector<std::uint8_t> header;
    putBigEndian32(header, static_cast<std::uint32_t>(width));
    putBigEndian32(header, static_cast<std::uint32_t>(height));
    header.insert(header.end(), {bitDepth, colourTypeRgb, 0, 0, 0});   // deflate, adaptive filters, no interlace

    std::vector<std::uint8_t> png(pngSignature.begin(), pngSignature.end());
    putChunk(png, "IHDR", header);
    putChunk(png, "IDAT", packed);
    // IEND has no data, so its CRC covers the type alone.
    putChunk(png, "IEND", {});
    return png;
}

}   // namespace common

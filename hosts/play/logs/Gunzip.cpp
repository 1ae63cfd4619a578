/*
 * Unpacks a gzip stream in steps of up to 64 KiB, stopping when the output reaches the caller's
 * limit. The bytes are appended to `out`, so what it already holds counts towards that limit, and
 * after a failure it keeps what was unpacked so far.
 */
#include "play/logs/Gunzip.hpp"

#include <zlib.h>

#include <algorithm>

namespace logs {

namespace {
constexpr int gzipWindowBits = 16 + MAX_WBITS;   // a gzip header and trailer, not zlib's
constexpr std::size_t chunkBytes = 64 * 1024;
}   // namespace

std::string gunzip(std::span<const std::uint8_t> packed, std::size_t largest, std::vector<std::uint8_t>& out) {
    z_stream stream{};
    if (inflateInit2(&stream, gzipWindowBits) != Z_OK) return "cannot start unpacking";
    stream.next_in = const_cast<Bytef*>(packed.data());
    stream.avail_in = static_cast<uInt>(packed.size());
    int status = Z_OK;
    std::string problem;
    while (status == Z_OK) {
        if (out.size() >= largest) {
            problem = "unpacks to more than " + std::to_string(largest) + " bytes";
            break;
        }
        const std::size_t at = out.size();
        out.resize(at + std::min(chunkBytes, largest - at));
        stream.next_out = out.data() + at;
        stream.avail_out = static_cast<uInt>(out.size() - at);
        status = inflate(&stream, Z_NO_FLUSH);
        // Drops the part of the step that inflate left unfilled, so the next step continues right
        // after the last real byte.
        out.resize(out.size() - stream.avail_out);
        // No progress with no input left means the stream stopped before its end mark.
        if (status == Z_BUF_ERROR && stream.avail_in == 0) {
            problem = "the gzip stream is cut short";
        } else if (status != Z_OK && status != Z_STREAM_END) {
            problem = std::string("the gzip stream is damaged") + (stream.msg ? std::string(": ") + stream.msg : "");
        }
    }
    inflateEnd(&stream);
    return problem;
}

}   // namespace logs

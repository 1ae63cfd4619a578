// Unpacking a gzip stream whole, with a bound on what it may unpack to.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace logs {

// The unpacked bytes in `out`, or why not (one line).
std::string gunzip(std::span<const std::uint8_t> packed, std::size_t largest, std::vector<std::uint8_t>& out);

}   // namespace logs

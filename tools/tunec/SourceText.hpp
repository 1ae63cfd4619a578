// Reading a tune source from its file, for every tool that compiles one.
#pragma once

#include <cstddef>
#include <string>

namespace tunec {

// Far above any tune (the module it makes holds at most 64 KB); what is larger is not a tune
// source, and an endless device is not read forever.
constexpr std::size_t largestSourceBytes = std::size_t{4} << 20;

// The whole file. Throws std::runtime_error "PATH: cannot read: REASON" when it cannot be read
// (missing, a folder, no permission), "PATH: larger than N bytes" past largestSourceBytes.
// A UTF-8 byte-order mark at the start is left out.
std::string readSourceText(const std::string& path);

}   // namespace tunec

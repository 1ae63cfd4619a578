// An output file that appears whole or not at all: written under a temporary name beside the
// target, then renamed over it. Destroying it uncommitted removes the temporary.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

namespace common {

class AtomicFile {
public:
    // Creates the temporary at once, so an output that cannot be written is known before any
    // work is done: check ok() and error().
    explicit AtomicFile(std::string path);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    bool ok() const { return file_ != nullptr && error_.empty(); }
    const std::string& path() const { return path_; }
    const std::string& error() const { return error_; }

    // The open temporary, for writers that seek back (a header patched at the end).
    std::FILE* file() { return file_; }
    bool write(std::span<const std::uint8_t> bytes);

    // Flushes, closes and renames; false (and error()) if any of that or an earlier write failed.
    bool commit();

private:
    void fail(const char* what);
    void discard();

    std::string path_;
    std::string temporary_;
    std::FILE* file_ = nullptr;
    std::string error_;
};

// Writes the bytes to path whole; returns an empty string or what went wrong.
std::string writeFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes);

}  // namespace common

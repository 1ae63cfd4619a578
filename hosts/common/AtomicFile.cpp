/*
 * Output collects in a temporary file that takes the target's name in one rename. The constructor
 * creates it, write fills it, and commit flushes, closes and renames, in that order. The first
 * failure stays in error_ and blocks the later steps, while discard clears up after every path
 * that does not reach the rename.
 */
#include "common/AtomicFile.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace common {

namespace {

// The temporary shares the target's directory because rename cannot cross file systems:
// "out/a.wav" gives "out/.a.wav.XXXXXX".
std::string temporaryPattern(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string directory = slash == std::string::npos ? std::string{} : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return directory + "." + name + ".XXXXXX";
}

// mkstemp creates the file readable by its owner only; give it what a plain create would.
void applyUmask(int descriptor) {
    // The mask can be read only by setting it, hence the second call to put it back; a mask of 022
    // yields mode 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(descriptor, 0666 & ~mask);
}

}  // namespace

AtomicFile::AtomicFile(std::string path) : path_(std::move(path)) {
    if (path_.empty() || path_.back() == '/') {
        error_ = "not a file name";
        return;
    }
    struct stat status {};
    if (::stat(path_.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
        error_ = "is a directory";
        return;
    }
    std::string pattern = temporaryPattern(path_);
    const int descriptor = ::mkstemp(pattern.data());
    if (descriptor < 0) {
        fail("cannot create");
        return;
    }
    applyUmask(descriptor);
    // mkstemp has replaced the X's in pattern with the real name. It is recorded before fdopen so
    // that discard can remove the file if that fails.
    temporary_ = pattern;
    file_ = ::fdopen(descriptor, "wb");
    if (!file_) {
        ::close(descriptor);
        fail("cannot open");
        discard();
    }
}

AtomicFile::~AtomicFile() { discard(); }

// Reads errno, so call it straight after the failing call. Later failures do not replace the first
// reason.
void AtomicFile::fail(const char* what) {
    if (error_.empty()) error_ = std::string(what) + ": " + std::strerror(errno);
}

// Harmless to repeat: both members are cleared, so the destructor finds nothing left to do after a
// commit.
void AtomicFile::discard() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
}

bool AtomicFile::write(std::span<const std::uint8_t> bytes) {
    if (!ok()) return false;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) fail("write failed");
    return ok();
}

bool AtomicFile::commit() {
    if (!ok()) {
        discard();
        return false;
    }
    if (std::fflush(file_) != 0 || std::ferror(file_)) fail("write failed");
    const int closed = std::fclose(file_);
    // fclose gives up the stream even when it fails, so the pointer is dropped before discard
    // could close it again.
    file_ = nullptr;
    if (closed != 0) fail("write failed");
    if (error_.empty() && std::rename(temporary_.c_str(), path_.c_str()) != 0) fail("cannot rename");
    if (!error_.empty()) {
        discard();
        return false;
    }
    // The temporary name no longer exists; forgetting it keeps the destructor from unlinking it.
    // With file_ null, ok() is now false and further writes are refused.
    temporary_.clear();
    return true;
}

std::string writeFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes) {
    AtomicFile file(path);
    if (file.write(bytes) && file.commit()) return {};
    return file.error();
}

}  // namespace common

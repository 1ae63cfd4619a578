/*
 * Reads a whole source into memory through plain POSIX calls, turning each failure into an
 * exception that names the path, and strips a leading byte-order mark.
 */
#include "SourceText.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string_view>

namespace tunec {

namespace {
constexpr std::string_view utf8ByteOrderMark = "\xEF\xBB\xBF";
}   // namespace

std::string readSourceText(const std::string& path) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat status {};
    if (descriptor < 0 || ::fstat(descriptor, &status) != 0 || S_ISDIR(status.st_mode)) {
        // For a folder fstat succeeded and errno says nothing, so EISDIR is put in. The value is
        // taken before close, which may change errno.
        const int error = descriptor < 0 ? errno : S_ISDIR(status.st_mode) ? EISDIR : errno;
        if (descriptor >= 0) ::close(descriptor);
        throw std::runtime_error(path + ": cannot read: " + std::strerror(error));
    }
    std::string text;
    char buffer[8192];
    ssize_t got = 0;
    // The size is tested before each read, so an endless input stops at most one buffer past the
    // limit.
    while (text.size() <= largestSourceBytes && (got = ::read(descriptor, buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<std::size_t>(got));
    }
    const int error = errno;
    ::close(descriptor);
    if (got < 0) throw std::runtime_error(path + ": cannot read: " + std::strerror(error));
    if (text.size() > largestSourceBytes) {
        throw std::runtime_error(path + ": larger than " + std::to_string(largestSourceBytes) + " bytes");
    }
    // The byte-order mark some editors put before UTF-8 text is not part of the tune.
    if (text.starts_with(utf8ByteOrderMark)) text.erase(0, utf8ByteOrderMark.size());
    return text;
}

}   // namespace tunec

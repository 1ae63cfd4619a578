#include "SourceText.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace tunec {

std::string readSourceText(const std::string& path) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat status {};
    if (descriptor < 0 || ::fstat(descriptor, &status) != 0 || S_ISDIR(status.st_mode)) {
        const int error = descriptor < 0 ? errno : S_ISDIR(status.st_mode) ? EISDIR : errno;
        if (descriptor >= 0) ::close(descriptor);
        throw std::runtime_error(path + ": cannot read: " + std::strerror(error));
    }
    std::string text;
    char buffer[8192];
    ssize_t got = 0;
    while (text.size() <= largestSourceBytes && (got = ::read(descriptor, buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<std::size_t>(got));
    }
    const int error = errno;
    ::close(descriptor);
    if (got < 0) throw std::runtime_error(path + ": cannot read: " + std::strerror(error));
    if (text.size() > largestSourceBytes) {
        throw std::runtime_error(path + ": larger than " + std::to_string(largestSourceBytes) + " bytes");
    }
    return text;
}

}  // namespace tunec

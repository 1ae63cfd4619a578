/*
 * Rewrites one terminal line in place as work advances, at most once per interval, and wipes it
 * when the work ends or the object is destroyed.
 */
#include "audio/Progress.hpp"

#include <unistd.h>
#include <cstdio>

namespace audio {

namespace {
// Also the wait before the first report, so work that finishes sooner prints nothing.
constexpr auto interval = std::chrono::milliseconds(200);
}

Progress::Progress(std::string what, std::uint64_t total, double secondsPerUnit)
    : shown_(isatty(STDERR_FILENO) != 0),
      what_(std::move(what)),
      total_(total),
      secondsPerUnit_(secondsPerUnit),
      next_(std::chrono::steady_clock::now() + interval) {}

Progress::~Progress() { end(); }

void Progress::update(std::uint64_t done) {
    if (!shown_) return;
    const auto now = std::chrono::steady_clock::now();
    if (now < next_) return;
    next_ = now + interval;
    const auto seconds = static_cast<unsigned long>(static_cast<double>(done) * secondsPerUnit_);
    if (total_ > 0) {
        const auto all = static_cast<unsigned long>(static_cast<double>(total_) * secondsPerUnit_);
        // With 360 units of 0.5 s, 180 done shows 50% and 1:30 of 3:00.
        std::fprintf(stderr, "\r%s %3u%%  %lu:%02lu of %lu:%02lu ", what_.c_str(),
                     static_cast<unsigned>(done * 100 / total_), seconds / 60, seconds % 60, all / 60, all % 60);
    } else {
        std::fprintf(stderr, "\r%s %lu:%02lu ", what_.c_str(), seconds / 60, seconds % 60);
    }
    std::fflush(stderr);
    printed_ = true;
}

void Progress::end() {
    if (printed_) std::fputs("\r\033[K", stderr);
    // Lets the destructor follow an explicit end() without erasing a line printed since.
    printed_ = false;
}

}   // namespace audio

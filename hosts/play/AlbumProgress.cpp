/*
 * Keeps one status line on standard error up to date from the reports of several threads.
 * startTrack() and advance() change the shared counts under the lock and call show(), which holds
 * back redraws that come too soon; progressLine() only builds the text.
 */
#include "play/AlbumProgress.hpp"

#include <unistd.h>

#include <cmath>
#include <cstdio>

namespace play {

namespace {
constexpr auto interval = std::chrono::milliseconds(200);
constexpr int barWidth = 30;
constexpr int secondsPerMinute = 60;
}   // namespace

// For 1 of 4 with 90 seconds left, 7.5 cells are cut to 7 '#' and 23 '.', followed by 25% and
// 1:30. Capping done at total keeps the count of dots from going negative.
std::string progressLine(const std::string& label, std::uint64_t done, std::uint64_t total, double secondsLeft) {
    const double fraction = total == 0 ? 1.0 : static_cast<double>(std::min(done, total)) / static_cast<double>(total);
    const auto filled = static_cast<int>(fraction * barWidth);
    std::string line = "[" + std::string(static_cast<std::size_t>(filled), '#') +
                       std::string(static_cast<std::size_t>(barWidth - filled), '.') + "] ";
    char figures[48];
    if (secondsLeft < 0) {
        std::snprintf(figures, sizeof figures, "%3d%%", static_cast<int>(fraction * 100));
    } else {
        const auto left = static_cast<long>(std::ceil(secondsLeft));
        std::snprintf(figures, sizeof figures, "%3d%%  %ld:%02ld left", static_cast<int>(fraction * 100),
                      left / secondsPerMinute, left % secondsPerMinute);
    }
    return line + figures + "  " + label;
}

AlbumProgress::AlbumProgress(std::uint64_t total)
    : shown_(isatty(STDERR_FILENO) != 0), total_(total), start_(std::chrono::steady_clock::now()), next_(start_) {}

AlbumProgress::~AlbumProgress() { end(); }

void AlbumProgress::startTrack(std::string label) {
    const std::lock_guard lock(mutex_);
    label_ = std::move(label);
    show(true);
}

void AlbumProgress::advance(std::uint64_t units) {
    const std::lock_guard lock(mutex_);
    done_ += units;
    show(false);
}

void AlbumProgress::show(bool now) {
    if (!shown_) return;
    const auto time = std::chrono::steady_clock::now();
    // Counts alone redraw at most every 200 ms; a new label is shown at once.
    if (!now && time < next_) return;
    next_ = time + interval;
    const double elapsed = std::chrono::duration<double>(time - start_).count();
    // Assumes the pace holds: a quarter done in 10 s leaves 10 * 3 / 1 = 30 s.
    const double left =
        done_ == 0 ? -1.0
                   : elapsed * static_cast<double>(total_ - std::min(done_, total_)) / static_cast<double>(done_);
    std::fprintf(stderr, "\r\033[K%s", progressLine(label_, done_, total_, left).c_str());
    std::fflush(stderr);
    printed_ = true;
}

void AlbumProgress::end() {
    const std::lock_guard lock(mutex_);
    // printed_ makes a second call, such as the destructor's, write nothing.
    if (printed_) std::fputs("\r\033[K", stderr);
    printed_ = false;
}

}   // namespace play

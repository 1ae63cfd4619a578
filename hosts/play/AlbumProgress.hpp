// The album's progress bar on standard error, only when that is a terminal: the track last
// begun, a bar over the whole album and the time left, worked out from the pace so far. The
// tracks' threads report to it together.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

namespace play {

class AlbumProgress {
public:
    // `total` in any unit of work, counted across every track.
    explicit AlbumProgress(std::uint64_t total);
    ~AlbumProgress();
    AlbumProgress(const AlbumProgress&) = delete;
    AlbumProgress& operator=(const AlbumProgress&) = delete;

    // The track now being worked on, and what is being done to it.
    void startTrack(std::string label);
    void advance(std::uint64_t units);
    void end();

private:
    void show(bool now);   // with mutex_ held

    std::mutex mutex_;
    bool shown_;
    std::uint64_t total_;
    std::uint64_t done_ = 0;
    std::string label_;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point next_;
    bool printed_ = false;
};

// The bar's line for `done` of `total` with `secondsLeft` to go (negative: not known yet).
std::string progressLine(const std::string& label, std::uint64_t done, std::uint64_t total, double secondsLeft);

}   // namespace play

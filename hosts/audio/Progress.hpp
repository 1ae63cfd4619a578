// A one-line progress report for long renders, on standard error and only when that is a
// terminal: logs and pipes get nothing.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace audio {

class Progress {
public:
    // `total` in any unit (0: unknown); `secondsPerUnit` turns done units into show time.
    Progress(std::string what, std::uint64_t total, double secondsPerUnit);
    ~Progress();

    void update(std::uint64_t done);
    void end();

private:
    bool shown_;
    std::string what_;
    std::uint64_t total_;
    double secondsPerUnit_;
    std::chrono::steady_clock::time_point next_;
    bool printed_ = false;
};

}   // namespace audio

// A log's writes on the chip's sample grid, by the timeline's rules: each write at the first chip
// sample at or after its stamp, and a write that would come less than two samples after the one
// before (faster than the chip takes them) moved to two samples after it. The part that repeats
// is played again as often as asked, its stamps counted on from the end of the pass before.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "play/logs/RegisterLog.hpp"

namespace logs {

// The first chip sample at or after `time` in units of `unitsPerSecond`, of a chip run at `clockHz`.
std::uint64_t chipSampleAtTime(std::uint64_t time, std::uint64_t unitsPerSecond, std::uint64_t clockHz = adlibClockHz);

struct TimelineSummary {
    std::uint64_t writes = 0;
    std::uint64_t moved = 0;          // writes placed later than their stamp
    std::uint64_t largestShift = 0;   // in chip samples
    std::uint64_t endSample = 0;      // where the sound ends
};

class LogTimeline {
public:
    using Visit = std::function<void(std::uint64_t sample, std::uint8_t reg, std::uint8_t value)>;

    // The log with its loop played `passes` times (the log once, if it has none); or, given an
    // end, up to that chip sample, looping for as long as it takes.
    LogTimeline(const RegisterLog& log, std::uint64_t passes, std::optional<std::uint64_t> endSample);

    const TimelineSummary& summary() const { return summary_; }
    // Every write that sounds, in order, at its chip sample.
    void play(const Visit& visit) const;

private:
    TimelineSummary walk(const Visit& visit) const;

    const RegisterLog& log_;
    std::uint64_t passes_;
    std::optional<std::uint64_t> endSample_;
    TimelineSummary summary_;
};

}   // namespace logs

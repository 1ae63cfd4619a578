#include "play/logs/LogTimeline.hpp"

#include <algorithm>

#include "audio/Timeline.hpp"
#include "common/WideInt.hpp"

namespace logs {

namespace {

bool beginsRetrace(std::uint64_t sample) {
    const std::uint64_t retrace =
        ((sample + 1) * audio::chipSamplesPerRetraceDenominator - 1) / audio::chipSamplesPerRetraceNumerator;
    return audio::chipSampleAtRetrace(retrace) == sample;
}

}   // namespace

std::uint64_t chipSampleAtTime(std::uint64_t time, std::uint64_t unitsPerSecond, std::uint64_t clockHz) {
    const common::WideUnsigned denominator =
        static_cast<common::WideUnsigned>(unitsPerSecond) * audio::chipClocksPerSample;
    const common::WideUnsigned start = static_cast<common::WideUnsigned>(time) * clockHz;
    const auto first = static_cast<std::uint64_t>((start + denominator - 1) / denominator);
    // A unit shorter than two chip samples (a VGM sample) may hold two: the second is taken when a
    // retrace of the show begins there, so that logs made on the show's clock come back sample for
    // sample. Either lies within the stamp's unit.
    if (clockHz != audio::chipMasterClockHz || unitsPerSecond * 2 <= audio::nominalChipRateHz) return first;
    const common::WideUnsigned second = static_cast<common::WideUnsigned>(first) + 1;
    const bool secondInUnit = second * denominator < start + clockHz;
    return secondInUnit && beginsRetrace(first + 1) ? first + 1 : first;
}

LogTimeline::LogTimeline(const RegisterLog& log, std::uint64_t passes, std::optional<std::uint64_t> endSample)
    : log_(log), passes_(std::max<std::uint64_t>(passes, 1)), endSample_(endSample), summary_(walk({})) {}

void LogTimeline::play(const Visit& visit) const { walk(visit); }

TimelineSummary LogTimeline::walk(const Visit& visit) const {
    TimelineSummary summary;
    std::uint64_t next = 0;   // the first sample the next write may take
    const std::uint64_t loopLength = log_.endTime - log_.loopTime;
    const auto stampOf = [&](std::uint64_t time) {
        return chipSampleAtTime(time, log_.unitsPerSecond, log_.chipClockHz);
    };
    for (std::uint64_t pass = 0;; ++pass) {
        const std::uint64_t offset = pass * loopLength;
        const std::size_t first = pass == 0 ? 0 : *log_.loopWrite;
        for (std::size_t i = first; i < log_.writes.size(); ++i) {
            const LogWrite& write = log_.writes[i];
            const std::uint64_t stamp = stampOf(write.time + offset);
            const std::uint64_t sample = std::max(stamp, next);
            if (endSample_ && sample >= *endSample_) {
                summary.endSample = *endSample_;
                return summary;
            }
            next = sample + audio::samplesPerWrite;
            ++summary.writes;
            if (sample > stamp) {
                ++summary.moved;
                summary.largestShift = std::max(summary.largestShift, sample - stamp);
            }
            if (visit) visit(sample, write.reg, write.value);
        }
        const bool again =
            log_.loopWrite && (endSample_ ? stampOf(log_.endTime + offset) < *endSample_ : pass + 1 < passes_);
        if (!again) {
            summary.endSample = endSample_ ? *endSample_ : std::max(stampOf(log_.endTime + offset), next);
            return summary;
        }
        // A loop of waits alone plays nothing more: the end follows at once, however many passes.
        if (*log_.loopWrite == log_.writes.size()) {
            summary.endSample =
                endSample_ ? *endSample_ : std::max(stampOf(log_.endTime + (passes_ - 1) * loopLength), next);
            return summary;
        }
    }
}

}   // namespace logs

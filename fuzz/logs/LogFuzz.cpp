// libFuzzer target: arbitrary bytes read as one kind of register log (LOG_KIND: vgm, dro or imf)
// and, when accepted, put on the chip's timeline with its loop played three times. The bytes sit
// in a heap block of exactly their size, so AddressSanitizer reports any read past their end;
// a timeline that goes back in time or places two writes closer than the chip takes them traps.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "audio/Timeline.hpp"
#include "play/logs/DroReader.hpp"
#include "play/logs/ImfReader.hpp"
#include "play/logs/LogTimeline.hpp"
#include "play/logs/VgmReader.hpp"

namespace {

constexpr std::uint64_t passes = 3;

std::optional<logs::LogFault> readLog(logs::Bytes bytes, logs::RegisterLog& log) {
#if LOG_KIND_VGM
    return logs::readVgm(bytes, log);
#elif LOG_KIND_DRO
    return logs::readDro(bytes, log);
#else
    (void)logs::looksLikeImf(bytes);
    return logs::readImf(bytes, logs::imfDefaultRateHz, log);
#endif
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> bytes(data, data + size);
    logs::RegisterLog log;
    if (const auto fault = readLog(bytes, log)) {
        if (fault->what.empty() || fault->offset > size) __builtin_trap();
        return 0;
    }
    for (std::size_t i = 1; i < log.writes.size(); ++i) {
        if (log.writes[i].time < log.writes[i - 1].time) __builtin_trap();
    }
    if (log.loopWrite && (*log.loopWrite > log.writes.size() || log.loopTime >= log.endTime)) __builtin_trap();
    const logs::LogTimeline timeline(log, passes, std::nullopt);
    std::uint64_t next = 0, count = 0;
    timeline.play([&](std::uint64_t sample, std::uint8_t, std::uint8_t) {
        if (sample < next) __builtin_trap();
        next = sample + audio::samplesPerWrite;
        ++count;
    });
    if (count != timeline.summary().writes || timeline.summary().endSample < next) __builtin_trap();
    return 0;
}

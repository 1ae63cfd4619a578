// retrace-play's run of a register log (VGM, VGZ, DRO, IMF): its facts, its sound on the chip at
// the log's own times, and the same outputs as a module's.
#pragma once

#include <string>

#include "play/PlayOptions.hpp"
#include "play/logs/LogFormat.hpp"
#include "play/logs/LogTimeline.hpp"

namespace play {

// Reads and plays the log; returns the exit status, having said what failed.
int playLog(const PlayOptions& options, const std::string& source, logs::LogKind kind, logs::Bytes bytes);

// The log's facts for --info, one "name: value" line each, with what the timeline made of it.
std::string formatLogFacts(const logs::RegisterLog& log, const logs::TimelineSummary& summary, bool imfRateGiven);

}   // namespace play

// One run of retrace-play after its arguments are parsed: read the module, report its facts,
// open the outputs, play, and close the outputs whole. Every output is a listener on the
// machine's register stream (see PlayMachine), opened and committed here.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "common/AtomicFile.hpp"
#include "common/OplLog.hpp"
#include "play/PlayOptions.hpp"
#include "play/TuneRun.hpp"

namespace play {

// Largest module file: what 16-bit offsets can address.
constexpr std::size_t largestModuleBytes = 65536;

// Reads a whole module file; returns an empty string or why it cannot be played.
std::string readModuleFile(const std::string& path, std::vector<std::uint8_t>& bytes);

// The files a run writes. A new output is one more pair of members, opened in open() and
// committed in commit().
class PlayOutputs {
public:
    // Creates every output's temporary and attaches its listener; returns what failed, naming the file.
    std::string open(const PlayOptions& options, PlayMachine& machine);
    // Renames every output into place; returns what failed, naming the file.
    std::string commit();

private:
    std::optional<common::AtomicFile> oplLogFile_;
    std::optional<common::OplLog> oplLog_;
};

// Runs the whole session; messages go to `out` and `err`. Returns the exit status: 0 played,
// 1 the module could not be read or was refused or an output failed.
int playSession(const PlayOptions& options, std::FILE* out, std::FILE* err);

}  // namespace play

// retrace-play's command line. Each option is one row of a table (name, value, help, how it is
// applied), so a further output is one more row and one more field of PlayOptions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "audio/OutputStage.hpp"
#include "audio/PianoRoll.hpp"
#include "cli/OptionTable.hpp"

namespace play {

struct PlayOptions {
    std::string file;                         // the module file, or empty with builtin set
    std::optional<int> builtin;               // built-in tune 0..8
    std::optional<std::uint64_t> ticks;       // from --ticks or --seconds; none: until the order list wraps
    std::optional<std::uint64_t> loops;       // play the order list this many times
    std::optional<double> seconds;            // --seconds as given: a register log is played by time
    std::optional<std::uint32_t> imfRateHz;   // the rate of an IMF file's ticks
    bool info = false;
    std::string oplLogPath;
    std::string wavPath;
    std::uint32_t rateHz = audio::defaultOutputRateHz;   // of the WAVs; 49716 is the chip's own samples
    std::string vgmPath;
    std::string rollPath;
    std::vector<std::string> rollNames;       // the roll's legend: a name for channel n, or empty
    audio::RollMetre rollMetre;               // the roll's beat and bar lines
    std::vector<std::string> rollPatterns;    // the roll's pattern headers: a name by order position
    std::optional<std::uint16_t> rollDrums;   // the roll's drum channels, bit n for channel n, if given
    std::string stemsDirectory;
    std::optional<double> fadeSeconds;
    std::string flacPath;
    std::string opusPath;
    std::string albumDirectory;         // the nine built-in tunes as an album
    std::vector<std::string> outputs;   // every output path given, in order
};

using ParseResult = cli::ParsedCommandLine<PlayOptions>;

ParseResult parsePlayOptions(const std::vector<std::string_view>& arguments);
std::string playUsageText();

}   // namespace play

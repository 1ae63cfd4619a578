// The recorder's command line. Every option is one entry of a table (name, value, help text,
// how it is applied), so a new output is one more entry and one more field.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "audio/OutputStage.hpp"
#include "cli/OptionTable.hpp"

#include "platform/Platform.hpp"

namespace recorder {

struct ScriptedKey {
    std::uint64_t retrace = 0;
    platform::Keystroke key;
};

enum class CaptureKind { dump, screenshot };

struct Capture {
    std::uint64_t retrace = 0;
    std::string path;
    CaptureKind kind = CaptureKind::dump;
};

struct Options {
    std::vector<ScriptedKey> keys;              // in command-line order
    std::optional<std::uint64_t> escPortFrom;   // the data port reads 01h from this retrace on
    std::optional<std::uint64_t> frames;
    std::vector<Capture> captures;
    std::string oplLogPath;
    std::string wavPath;
    std::uint32_t rateHz = audio::defaultOutputRateHz;   // of the WAV; 49716 is the chip's own samples
    std::string vgmPath;
    std::vector<std::string> outputs;   // every output path given, in order
};

using ParseResult = cli::ParsedCommandLine<Options>;

ParseResult parseOptions(const std::vector<std::string_view>& arguments);
std::string usageText();

// Without --frames the show is stopped when it reaches this retrace: ten minutes of show time.
std::uint64_t showTimeCapRetrace();
// The cap as the messages name it: "the ten-minute cap".
std::string showTimeCapName();

}   // namespace recorder

#include "recorder/Options.hpp"

#include <algorithm>
#include <charconv>

#include "common/PcKeys.hpp"
#include "common/RetraceClock.hpp"

namespace recorder {

namespace {

constexpr std::uint64_t showTimeCapSeconds = 600;
constexpr std::uint64_t largestRetrace = 1'000'000'000'000;   // far beyond any run, safe in every clock sum

struct OptionSpec {
    std::string_view name;
    std::string_view valueName;
    bool repeatable;
    std::string_view help;
    // Applies the value; returns what is wrong with it, or nothing.
    std::string (*apply)(std::string_view value, Options& options);
};

std::optional<std::uint64_t> parseRetrace(std::string_view text) {
    if (text.empty() || text.size() > 13) return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || value > largestRetrace) return std::nullopt;
    return value;
}

std::string quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

std::string claimOutput(Options& options, std::string_view path) {
    if (path.empty()) return "an output file name is empty";
    if (std::find(options.outputs.begin(), options.outputs.end(), path) != options.outputs.end()) {
        return "output " + quoted(path) + " is named twice";
    }
    options.outputs.emplace_back(path);
    return {};
}

std::string applyKeys(std::string_view list, Options& options) {
    if (list.empty()) return "--keys needs a list of N:KEY items";
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t comma = std::min(list.find(',', start), list.size());
        const std::string_view item = list.substr(start, comma - start);
        const std::size_t colon = item.find(':');
        if (colon == std::string_view::npos) return "--keys item " + quoted(item) + " is not of the form N:KEY";
        const std::optional<std::uint64_t> retrace = parseRetrace(item.substr(0, colon));
        if (!retrace) return "--keys item " + quoted(item) + " does not start with a retrace number";
        const std::string_view name = item.substr(colon + 1);
        if (name == "esc-port") {
            options.escPortFrom = std::min(*retrace, options.escPortFrom.value_or(*retrace));
        } else if (const std::optional<platform::Keystroke> key = common::keystrokeForName(name)) {
            options.keys.push_back({*retrace, *key});
        } else {
            return "--keys item " + quoted(item) + ": unknown key " + quoted(name);
        }
        start = comma + 1;
    }
    return {};
}

std::string applyFrames(std::string_view value, Options& options) {
    const std::optional<std::uint64_t> frames = parseRetrace(value);
    if (!frames) return "--frames needs a number of retraces, not " + quoted(value);
    options.frames = frames;
    return {};
}

std::string applyCapture(std::string_view option, std::string_view value, CaptureKind kind, Options& options) {
    const std::size_t colon = value.find(':');
    const std::optional<std::uint64_t> retrace =
        colon == std::string_view::npos ? std::nullopt : parseRetrace(value.substr(0, colon));
    if (!retrace) return std::string(option) + " " + quoted(value) + " is not of the form N:FILE";
    if (*retrace == 0) return std::string(option) + " " + quoted(value) + ": retraces count from 1";
    const std::string_view path = value.substr(colon + 1);
    if (std::string error = claimOutput(options, path); !error.empty()) return error;
    options.captures.push_back({*retrace, std::string(path), kind});
    return {};
}

std::string applyDump(std::string_view value, Options& options) {
    return applyCapture("--dump", value, CaptureKind::dump, options);
}

std::string applyScreenshot(std::string_view value, Options& options) {
    return applyCapture("--screenshot", value, CaptureKind::screenshot, options);
}

std::string applyOplLog(std::string_view value, Options& options) {
    if (std::string error = claimOutput(options, value); !error.empty()) return error;
    options.oplLogPath = value;
    return {};
}

std::string applyWav(std::string_view value, Options& options) {
    if (std::string error = claimOutput(options, value); !error.empty()) return error;
    options.wavPath = value;
    return {};
}

std::string applyRate(std::string_view value, Options& options) {
    constexpr std::uint32_t lowest = 8'000, highest = 384'000;
    std::uint32_t rate = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), rate);
    if (error != std::errc{} || end != value.data() + value.size() || rate < lowest || rate > highest) {
        return "--rate needs a sample rate from 8000 to 384000 Hz, not " + quoted(value);
    }
    options.rateHz = rate;
    return {};
}

std::string applyVgm(std::string_view value, Options& options) {
    if (std::string error = claimOutput(options, value); !error.empty()) return error;
    options.vgmPath = value;
    return {};
}

constexpr OptionSpec optionTable[] = {
    {"--keys", "LIST", true,
     "Comma-separated N:KEY items: KEY is queued at the BIOS at retrace N (0: before the first).\n"
     "      KEY: up down left right enter esc space tab backspace, a letter or digit, f1..f12,\n"
     "      or esc-port (the keyboard port reads the Esc make code from retrace N on).",
     applyKeys},
    {"--frames", "N", false, "Stop after retrace N if the show has not ended by then.", applyFrames},
    {"--dump", "N:FILE", true,
     "At retrace N write the 64000 screen bytes and the 768 DAC bytes (red, green, blue 0..63).", applyDump},
    {"--screenshot", "N:FILE", true, "At retrace N write the screen as a 320 x 200 RGB PNG.", applyScreenshot},
    {"--opl-log", "FILE", false, "Write every chip register write as a line \"N RR VV\" (N retraces so far).",
     applyOplLog},
    {"--wav", "FILE", false,
     "Write the sound of the whole run, closing sequence included, as 16-bit mono PCM.", applyWav},
    {"--rate", "HZ", false, "Sample rate of --wav (default 48000; 49716 writes the chip's own samples).",
     applyRate},
    {"--vgm", "FILE", false, "Write the chip's register writes as a VGM 1.51 log (YM3812, 44100 Hz waits).",
     applyVgm},
};

// Problems that only show once every option is known.
std::string checkTogether(const Options& options) {
    const std::uint64_t last = options.frames ? *options.frames : showTimeCapRetrace() - 1;
    for (const Capture& capture : options.captures) {
        if (capture.retrace <= last) continue;
        if (options.frames) {
            return "retrace " + std::to_string(capture.retrace) + " of " + quoted(capture.path) +
                   " comes after --frames " + std::to_string(*options.frames);
        }
        return "retrace " + std::to_string(capture.retrace) + " of " + quoted(capture.path) +
               " lies beyond the ten-minute cap (" + std::to_string(last) + " retraces); add --frames";
    }
    return {};
}

}  // namespace

std::uint64_t showTimeCapRetrace() { return common::retracesInTicks(showTimeCapSeconds, 1); }

ParseResult parseOptions(const std::vector<std::string_view>& arguments) {
    ParseResult result;
    std::vector<std::string_view> seen;
    auto fail = [&result](std::string error) {
        result.action = Action::fail;
        result.error = std::move(error);
        return result;
    };
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string_view argument = arguments[i];
        if (argument == "--help" || argument == "-h") return ParseResult{Action::help, {}, {}};
        if (argument == "--version") return ParseResult{Action::version, {}, {}};

        std::optional<std::string_view> inlineValue;
        if (const std::size_t equals = argument.find('='); argument.starts_with("--") && equals != argument.npos) {
            inlineValue = argument.substr(equals + 1);
            argument = argument.substr(0, equals);
        }
        const auto spec = std::find_if(std::begin(optionTable), std::end(optionTable),
                                       [argument](const OptionSpec& s) { return s.name == argument; });
        if (spec == std::end(optionTable)) {
            if (argument.starts_with("-")) return fail("unknown option " + quoted(argument));
            return fail("unexpected argument " + quoted(argument));
        }
        if (!spec->repeatable && std::find(seen.begin(), seen.end(), spec->name) != seen.end()) {
            return fail(std::string(spec->name) + " is given twice");
        }
        seen.push_back(spec->name);
        if (!inlineValue && i + 1 == arguments.size()) {
            return fail(std::string(spec->name) + " needs a value (" + std::string(spec->valueName) + ")");
        }
        const std::string_view value = inlineValue ? *inlineValue : arguments[++i];
        if (std::string error = spec->apply(value, result.options); !error.empty()) return fail(error);
    }
    if (std::string error = checkTogether(result.options); !error.empty()) return fail(error);
    return result;
}

std::string usageText() {
    std::string text =
        "Usage: retrace-record [OPTION]...\n"
        "Runs the Retrace music disk headless and deterministic, as fast as the machine allows,\n"
        "and writes what it shows and plays to files. Without --frames the show runs until it ends\n"
        "(an Esc in --keys), for at most ten minutes of show time. Retrace N is the N-th frame;\n"
        "the show runs at 25.175 MHz / (800 x 449), about 70.086 retraces a second.\n\n";
    for (const OptionSpec& spec : optionTable) {
        text += "  " + std::string(spec.name) + " " + std::string(spec.valueName) + "\n      " +
                std::string(spec.help) + "\n";
    }
    text +=
        "  --help      Show this text.\n"
        "  --version   Show the version.\n\n"
        "Example: retrace-record --keys 200:down,260:enter,400:esc --screenshot 300:shot.png\n"
        "Exit status: 0 when the show ended or --frames was reached, 1 when it hit the cap or an\n"
        "output failed, 2 for bad arguments. Outputs are written whole or not at all.\n";
    return text;
}

}  // namespace recorder

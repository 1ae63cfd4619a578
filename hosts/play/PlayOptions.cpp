#include "play/PlayOptions.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "play/TuneClock.hpp"

namespace play {

namespace {

constexpr std::uint64_t largestTickCount = 1'000'000'000;   // about a year of play
constexpr int builtinTuneCount = 9;

struct OptionRow {
    std::string_view name;
    std::string_view valueName;   // empty: a switch without a value
    std::string_view help;
    std::string (*apply)(std::string_view value, PlayOptions& options);   // returns what is wrong, or nothing
};

std::string quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

std::optional<std::uint64_t> parseCount(std::string_view text, std::uint64_t largest) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size() || value > largest) return std::nullopt;
    return value;
}

std::string claimOutput(PlayOptions& options, std::string_view path, std::string& field) {
    if (path.empty()) return "an output file name is empty";
    if (std::find(options.outputs.begin(), options.outputs.end(), path) != options.outputs.end()) {
        return "output " + quoted(path) + " is named twice";
    }
    options.outputs.emplace_back(path);
    field = path;
    return {};
}

std::string applyBuiltin(std::string_view value, PlayOptions& options) {
    const auto index = parseCount(value, builtinTuneCount - 1);
    if (!index) return "--builtin needs a tune number 0..8, not " + quoted(value);
    options.builtin = static_cast<int>(*index);
    return {};
}

std::string applyTicks(std::string_view value, PlayOptions& options) {
    const auto ticks = parseCount(value, largestTickCount);
    if (!ticks) return "--ticks needs a number of ticks, not " + quoted(value);
    options.ticks = ticks;
    return {};
}

std::string applySeconds(std::string_view value, PlayOptions& options) {
    double seconds = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), seconds);
    if (value.empty() || error != std::errc{} || end != value.data() + value.size() || !(seconds >= 0) ||
        seconds > secondsOfTicks(largestTickCount)) {
        return "--seconds needs a number of seconds, not " + quoted(value);
    }
    options.ticks = ticksInSeconds(seconds);
    return {};
}

std::string applyInfo(std::string_view, PlayOptions& options) {
    options.info = true;
    return {};
}

std::string applyOplLog(std::string_view value, PlayOptions& options) {
    return claimOutput(options, value, options.oplLogPath);
}

std::string applyLoops(std::string_view value, PlayOptions& options) {
    constexpr std::uint64_t mostLoops = 1000;
    const auto loops = parseCount(value, mostLoops);
    if (!loops || *loops == 0) return "--loops needs a number of passes 1..1000, not " + quoted(value);
    options.loops = loops;
    return {};
}

std::string applyWav(std::string_view value, PlayOptions& options) { return claimOutput(options, value, options.wavPath); }
std::string applyVgm(std::string_view value, PlayOptions& options) { return claimOutput(options, value, options.vgmPath); }
std::string applyRoll(std::string_view value, PlayOptions& options) { return claimOutput(options, value, options.rollPath); }
std::string applyStems(std::string_view value, PlayOptions& options) {
    return claimOutput(options, value, options.stemsDirectory);
}

std::string applyRate(std::string_view value, PlayOptions& options) {
    constexpr std::uint64_t lowest = 8'000, highest = 384'000;
    const auto rate = parseCount(value, highest);
    if (!rate || *rate < lowest) return "--rate needs a sample rate from 8000 to 384000 Hz, not " + quoted(value);
    options.rateHz = static_cast<std::uint32_t>(*rate);
    return {};
}

std::string applyFade(std::string_view value, PlayOptions& options) {
    double seconds = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), seconds);
    if (value.empty() || error != std::errc{} || end != value.data() + value.size() || !(seconds >= 0) ||
        seconds > runCapSeconds) {
        return "--fade needs a number of seconds, not " + quoted(value);
    }
    options.fadeSeconds = seconds;
    return {};
}

constexpr OptionRow optionTable[] = {
    {"--builtin", "K", "Play built-in tune K (0..8) instead of a file.", applyBuiltin},
    {"--ticks", "N", "Play N player ticks after the start.", applyTicks},
    {"--seconds", "S", "Play S seconds (rounded to whole ticks).", applySeconds},
    {"--loops", "N", "Play until the order list has wrapped N times (the default is once).", applyLoops},
    {"--info", "", "Print the module's facts, one \"name: value\" line each.", applyInfo},
    {"--opl-log", "FILE", "Write every register write as a line \"T RR VV\" (T the tick, 0 for the start).",
     applyOplLog},
    {"--wav", "FILE", "Write the sound as 16-bit mono PCM.", applyWav},
    {"--rate", "HZ", "Sample rate of the WAVs (default 48000; 49716 writes the chip's own samples).", applyRate},
    {"--vgm", "FILE", "Write the register writes as a VGM 1.51 log (YM3812, 44100 Hz waits, GD3 title).", applyVgm},
    {"--roll", "FILE", "Draw the notes as a piano roll PNG: time across, pitch up, a colour a channel,\n"
     "      a bar line every 64 pattern lines.", applyRoll},
    {"--stems", "DIR", "Write each channel alone as DIR/channel-1.wav .. channel-9.wav beside the mix.", applyStems},
    {"--fade", "S", "Fade the sound out over its last S seconds.", applyFade},
};

// Options that set the same thing (--ticks and --seconds both set the length) count as one.
std::string_view settingOf(std::string_view name) {
    return name == "--seconds" || name == "--loops" ? "--ticks" : name;
}

}  // namespace

ParseResult parsePlayOptions(const std::vector<std::string_view>& arguments) {
    ParseResult result;
    std::vector<std::string_view> settings;
    auto fail = [&result](std::string error) {
        result.action = Action::fail;
        result.error = std::move(error);
        return result;
    };
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string_view argument = arguments[i];
        if (argument == "--help" || argument == "-h") return {Action::help, {}, {}};
        if (argument == "--version") return {Action::version, {}, {}};
        if (!argument.starts_with("-") || argument == "-") {
            if (!result.options.file.empty()) return fail("more than one module file: " + quoted(argument));
            result.options.file = argument;
            continue;
        }
        std::optional<std::string_view> value;
        if (const std::size_t equals = argument.find('='); equals != std::string_view::npos) {
            value = argument.substr(equals + 1);
            argument = argument.substr(0, equals);
        }
        const OptionRow* row = std::find_if(std::begin(optionTable), std::end(optionTable),
                                            [argument](const OptionRow& r) { return r.name == argument; });
        if (row == std::end(optionTable)) return fail("unknown option " + quoted(argument));
        const std::string_view setting = settingOf(row->name);
        if (std::find(settings.begin(), settings.end(), setting) != settings.end()) {
            return fail(std::string(row->name) + " sets what an earlier option set");
        }
        settings.push_back(setting);
        if (row->valueName.empty()) {
            if (value) return fail(std::string(row->name) + " takes no value");
        } else if (!value) {
            if (i + 1 == arguments.size()) return fail(std::string(row->name) + " needs a value (" + std::string(row->valueName) + ")");
            value = arguments[++i];
        }
        if (std::string error = row->apply(value.value_or(""), result.options); !error.empty()) return fail(error);
    }
    if (result.options.file.empty() == !result.options.builtin) {
        return fail(result.options.builtin ? "give a module file or --builtin, not both" : "no module file given");
    }
    return result;
}

std::string playUsageText() {
    std::string text =
        "Usage: retrace-play [OPTION]... FILE\n"
        "       retrace-play [OPTION]... --builtin K\n"
        "Plays a RAD version 1 module on the Retrace player, headless and as fast as the machine\n"
        "allows, and writes what it plays to files. Without --ticks or --seconds it plays until the\n"
        "order list first wraps (with --loops N, until it has wrapped N times), for at most ten\n"
        "minutes a pass. The player ticks on every second retrace, 25.175 MHz / (800 x 449) / 2,\n"
        "about 35.043 times a second; in the sound files tick k falls where the show would play it,\n"
        "on retrace 2k, and the sound lasts until tick N + 1 would come.\n\n";
    for (const OptionRow& row : optionTable) {
        text += "  " + std::string(row.name) + (row.valueName.empty() ? "" : " " + std::string(row.valueName)) +
                "\n      " + std::string(row.help) + "\n";
    }
    text +=
        "  --help      Show this text.\n"
        "  --version   Show the version.\n\n"
        "--info names: accepted, initial_speed, description, instruments, order_length, orders\n"
        "(pattern numbers, jump markers as jN), patterns, stored_lines, effects, undefined_instrument_notes,\n"
        "length_ticks, length_seconds (until the order list first wraps; never if it does not).\n"
        "Exit status: 0 played, 1 the module could not be read or was refused or an output failed,\n"
        "2 bad arguments. Outputs are written whole or not at all.\n";
    return text;
}

}  // namespace play

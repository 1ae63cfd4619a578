/*
 * Reads the recorder's command line into Options and writes its help text. One table drives both:
 * parseOptions hands it to the parser, whose rows call the apply functions, and usageText prints
 * the same rows. Each apply function checks one value, stores it and returns an empty string, or
 * returns the message for the user. What depends on several options waits for checkTogether, which
 * runs only after the whole line has been parsed.
 */
#include "recorder/Options.hpp"

#include <algorithm>

#include "audio/SoundFiles.hpp"
#include "cli/OptionTable.hpp"
#include "common/RetraceClock.hpp"
#include "platform/KeyTable.hpp"
#include "recorder/Recording.hpp"

namespace recorder {

namespace {

// Kept a multiple of 60, as the texts give it in minutes by whole division: 600 / 60 = 10.
constexpr std::uint64_t showTimeCapSeconds = 600;
constexpr std::uint64_t secondsPerMinute = 60;

std::string showTimeCapMinutes() { return cli::countText(showTimeCapSeconds / secondsPerMinute); }
constexpr std::uint64_t largestRetrace = 1'000'000'000'000;   // far beyond any run, safe in every clock sum

// The length limit counts leading zeros as well, so a small number padded to 14 digits is refused.
std::optional<std::uint64_t> parseRetrace(std::string_view text) {
    if (text.size() > 13) return std::nullopt;   // more digits than the largest retrace has
    return cli::parseCount(text, largestRetrace);
}

using cli::quoted;
using OptionRow = cli::OptionRow<Options>;

// Takes a list such as 200:down,260:enter and stops at the first bad item; the items before it are
// already stored by then. Retrace 0 is allowed here, unlike for a capture, because a key may be
// queued before the first frame.
std::string applyKeys(std::string_view list, Options& options) {
    if (list.empty()) return "--keys needs a list of N:KEY items";
    for (const std::string& entry : cli::listItems(list)) {
        const std::string_view item = entry;
        const std::size_t colon = item.find(':');
        if (colon == std::string_view::npos) return "--keys item " + quoted(item) + " is not of the form N:KEY";
        const std::optional<std::uint64_t> retrace = parseRetrace(item.substr(0, colon));
        if (!retrace) return "--keys item " + quoted(item) + " does not start with a retrace number";
        const std::string_view name = item.substr(colon + 1);
        if (name == "esc-port") {
            // The port holds the Esc code from a retrace onwards, so of several items the earliest
            // wins: 400 and then 300 leaves 300. The first item is compared with itself.
            options.escPortFrom = std::min(*retrace, options.escPortFrom.value_or(*retrace));
        } else if (const std::optional<platform::Keystroke> key = platform::keystrokeForName(name)) {
            // Keys are kept in the order they were given, with no sorting by retrace here.
            options.keys.push_back({*retrace, *key});
        } else {
            return "--keys item " + quoted(item) + ": unknown key " + quoted(name);
        }
    }
    return {};
}

std::string applyFrames(std::string_view value, Options& options) {
    // 0 is a valid count, but checkTogether then refuses every capture, as those start at retrace
    // 1.
    const std::optional<std::uint64_t> frames = parseRetrace(value);
    if (!frames) {
        return "--frames needs a number of retraces from 0 to " + std::to_string(largestRetrace) + ", not " +
               quoted(value);
    }
    options.frames = frames;
    return {};
}

// Shared by --dump and --screenshot, which differ only in the option's name for messages and in
// the kind stored.
std::string applyCapture(std::string_view option, std::string_view value, CaptureKind kind, Options& options) {
    // Splits at the first colon only, so a file name may hold others: 300:a:b.png is retrace 300
    // and the file a:b.png.
    const std::size_t colon = value.find(':');
    // A missing colon and a bad number both end up as no value, and so share one message.
    const std::optional<std::uint64_t> retrace =
        colon == std::string_view::npos ? std::nullopt : parseRetrace(value.substr(0, colon));
    if (!retrace) return std::string(option) + " " + quoted(value) + " is not of the form N:FILE";
    if (*retrace == 0) return std::string(option) + " " + quoted(value) + ": retraces count from 1";
    const std::string_view path = value.substr(colon + 1);
    // The path is claimed before the capture is stored, so a refused path adds no capture. The
    // claims gather in options.outputs, where those of both capture options meet.
    if (std::string error = cli::claimOutput(options.outputs, path, cli::OutputUse::whole); !error.empty()) {
        return error;
    }
    options.captures.push_back({*retrace, std::string(path), kind});
    return {};
}

std::string applyDump(std::string_view value, Options& options) {
    return applyCapture("--dump", value, CaptureKind::dump, options);
}

std::string applyScreenshot(std::string_view value, Options& options) {
    return applyCapture("--screenshot", value, CaptureKind::screenshot, options);
}

std::string applyRate(std::string_view value, Options& options) { return cli::applySampleRate(value, options.rateHz); }

// The order of the rows is the order in the help. Numbers in the texts are built from the
// constants, so they follow a change there, while the key names in the --keys text are written out
// and have to be kept in step by hand.
const OptionRow optionTable[] = {
    {"--keys", "LIST",
     "Comma-separated N:KEY items: KEY is queued at the BIOS at retrace N (0: before the first).\n"
     "      KEY: up down left right enter esc space tab backspace, a letter or digit, f1..f12,\n"
     "      or esc-port (the keyboard port reads the Esc make code from retrace N on).",
     applyKeys, true},
    {"--frames", "N", "Stop after retrace N if the show has not ended by then.", applyFrames},
    {"--dump", "N:FILE",
     "At retrace N write the " + std::to_string(platform::visiblePixels) + " screen bytes and the " +
         std::to_string(dacDumpBytes) + " DAC bytes (red, green, blue 0.." + std::to_string(common::dacComponentMask) +
         ").",
     applyDump, true},
    {"--screenshot", "N:FILE",
     "At retrace N write the screen as a " + std::to_string(platform::screenWidth) + " x " +
         std::to_string(platform::screenHeight) + " RGB PNG.",
     applyScreenshot, true},
    {"--opl-log", "FILE", "Write every chip register write as a line \"N RR VV\" (N retraces so far).",
     cli::applyOutput<&Options::oplLogPath, cli::OutputUse::stream>},
    {"--wav", "FILE", "Write the sound of the whole run, closing sequence included, as 16-bit mono PCM.",
     cli::applyOutput<&Options::wavPath, cli::OutputUse::stream>},
    {"--rate", "HZ", audio::rateOptionHelp("--wav"), applyRate, false, {}, "--wav"},
    {"--vgm", "FILE", audio::vgmOptionHelp("the chip's register writes", ""),
     cli::applyOutput<&Options::vgmPath, cli::OutputUse::stream>},
};

// Problems that only show once every option is known.
std::string checkTogether(const Options& options) {
    // The last retrace at which a capture can be taken: the one --frames names, or without it the
    // one before the cap, so a capture on the cap's own retrace is refused.
    const std::uint64_t last = options.frames ? *options.frames : showTimeCapRetrace() - 1;
    for (const Capture& capture : options.captures) {
        // With --frames 250 a capture at 250 passes and one at 300 is refused. This cannot be
        // checked in applyCapture, as --frames may come later on the line.
        if (capture.retrace <= last) continue;
        // The advice differs: with --frames the user's own numbers disagree, while without it
        // adding --frames is the way past the cap.
        if (options.frames) {
            return "retrace " + std::to_string(capture.retrace) + " of " + quoted(capture.path) +
                   " comes after --frames " + std::to_string(*options.frames);
        }
        return "retrace " + std::to_string(capture.retrace) + " of " + quoted(capture.path) + " lies beyond " +
               showTimeCapName() + " (" + std::to_string(last) + " retraces); add --frames";
    }
    return {};
}

}   // namespace

std::uint64_t showTimeCapRetrace() { return common::retracesInTicks(showTimeCapSeconds, 1); }

// Worded to fit inside a sentence: "lies beyond the 10-minute cap".
std::string showTimeCapName() { return "the " + showTimeCapMinutes() + "-minute cap"; }

ParseResult parseOptions(const std::vector<std::string_view>& arguments) {
    ParseResult result;
    result.outcome = cli::parseOptionTable(optionTable, arguments, result.options);
    // Help, version or a parse error: the options may be incomplete, so they are not checked
    // against each other.
    if (result.outcome.action != cli::ParseAction::run) return result;
    std::string error = checkTogether(result.options);
    // Builds a new result with default options, so none of the rejected ones reach the caller.
    if (!error.empty()) return {{cli::ParseAction::fail, std::move(error)}, {}};
    return result;
}

// Made of three parts: an introduction with the cap and the pace filled in, the table's own help,
// and a fixed ending.
std::string usageText() {
    std::string text =
        "Usage: retrace-record [OPTION]...\n"
        "Runs the Retrace music disk headless and deterministic, as fast as the machine allows,\n"
        "and writes what it shows and plays to files. Without --frames the show runs until it ends\n"
        "(an Esc in --keys), for at most " +
        showTimeCapMinutes() + " minutes of show time. Retrace N is the N-th frame;\nthe show runs at " +
        common::retracePaceText() + ", about " + cli::decimals(platform::retraceRateHz, 3) + " retraces a second.\n\n";
    text += cli::optionTableHelp(optionTable);
    // These three have no row in optionTable, so their help is written here by hand. The exit
    // statuses below are fixed text too, and need changing along with the code that returns them.
    text +=
        "  --help      Show this text.\n"
        "  --version   Show the version.\n"
        "  --          End the options.\n\n"
        "FILE may be a device or a FIFO, written in place; '-' for --opl-log, --wav and --vgm is\n"
        "standard output (the sign-off then goes to standard error). Other files are written whole\n"
        "under a temporary name and take their names only when the whole run succeeds. A WAV to a\n"
        "pipe or device needs --frames: its header goes out first and it lasts that long, silent\n"
        "after the end if the show ends sooner.\n\n"
        "Example: retrace-record --keys 200:down,260:enter,400:esc --screenshot 300:shot.png\n"
        "Exit status: 0 when the show ended or --frames was reached; 1 when it hit the cap, a\n"
        "capture's retrace never came, a key was lost to the full keyboard buffer (15 keys) or an\n"
        "output could not be written; 2 for bad arguments (outputs that are one file named twice\n"
        "among them).\n";
    return text;
}

}   // namespace recorder

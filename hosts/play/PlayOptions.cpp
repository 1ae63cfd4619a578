/*
 * Turns the command line into PlayOptions and writes the help, both from one table of options. The
 * functions here each check one value, then either store it and return an empty string, or return
 * the message to show and leave the options as they were. The table parser calls them and hands
 * plain arguments to takeModuleFile; parsePlayOptions then checks what no single option can see,
 * such as --album beside a module file. Unset optionals and empty paths stand for options not
 * given, and those later checks rest on that.
 */
#include "play/PlayOptions.hpp"

#include <algorithm>
#include <cmath>

#include "audio/OpusWriter.hpp"
#include "audio/PianoRoll.hpp"
#include "audio/SoundFiles.hpp"
#include "cli/OptionTable.hpp"
#include "common/RetraceClock.hpp"
#include "data/BuiltInData.hpp"
#include "music/ModuleFormat.hpp"
#include "play/Album.hpp"
#include "play/TuneClock.hpp"

namespace play {

namespace {

constexpr std::uint64_t largestTickCount = 1'000'000'000;   // about a year of play
// Signed, so that the last index, count - 1, prints and compares as a plain int.
constexpr int builtinTuneCount = data::menuEntryCount;
// A module's length is multiplied by this count: at 1000 passes of at most runCapSeconds (600)
// each, a run is capped at 600,000 seconds.
constexpr std::uint64_t mostLoops = 1000;
constexpr int secondsPerMinute = 60;

using cli::applyOutput;
using cli::OutputUse;
using cli::parseCount;
using cli::quoted;
using OptionRow = cli::OptionRow<PlayOptions>;

std::string applyBuiltin(std::string_view value, PlayOptions& options) {
    // Tunes count from 0 here, though their file names count from 1. The test below asks whether a
    // number was read, not whether it is zero, so tune 0 passes.
    const auto index = parseCount(value, builtinTuneCount - 1);
    if (!index)
        return "--builtin needs a tune number 0.." + std::to_string(builtinTuneCount - 1) + ", not " + quoted(value);
    options.builtin = static_cast<int>(*index);
    return {};
}

std::string applyTicks(std::string_view value, PlayOptions& options) {
    // 0 is accepted and stored as a set value: it plays the module's start and no tick after it,
    // unlike leaving the option out, which plays to the wrap.
    const auto ticks = parseCount(value, largestTickCount);
    if (!ticks) {
        return "--ticks needs a number of ticks from 0 to " + std::to_string(largestTickCount) + ", not " +
               quoted(value);
    }
    options.ticks = ticks;
    return {};
}

std::string applySeconds(std::string_view value, PlayOptions& options) {
    // The limit is the tick limit put into seconds, so a value that passes also fits the tick
    // count made from it below.
    const double largest = secondsOfTicks(largestTickCount);
    const std::optional<double> seconds = cli::parseSeconds(value, largest);
    if (!seconds) {
        // Rounded down, so that the largest number the message names is itself within the limit.
        return "--seconds needs a number of seconds from 0 to " + cli::decimals(std::floor(largest), 0) + ", not " +
               quoted(value);
    }
    // Both forms are kept: a module is played by whole ticks, rounded to the nearest, while a
    // register log uses the seconds as given.
    options.ticks = ticksInSeconds(*seconds);
    options.seconds = seconds;
    return {};
}

std::string applyLoops(std::string_view value, PlayOptions& options) {
    const auto loops = parseCount(value, mostLoops);
    // No pass at all is refused, since the length is measured to a wrap and there is none before
    // the first; 1 gives the same as leaving the option out.
    if (!loops || *loops == 0) {
        return "--loops needs a number of passes 1.." + std::to_string(mostLoops) + ", not " + quoted(value);
    }
    options.loops = loops;
    return {};
}

std::string applyImfRate(std::string_view value, PlayOptions& options) {
    // Compared as text, so only these two spellings pass: "0560" or "560.0" is refused. After this
    // line, whatever is not "560" must be "700".
    if (value != "560" && value != "700") return "--imf-rate needs 560 or 700, not " + quoted(value);
    options.imfRateHz = value == "560" ? 560 : 700;
    return {};
}

std::string applyRate(std::string_view value, PlayOptions& options) {
    return cli::applySampleRate(value, options.rateHz);
}

std::string applyFade(std::string_view value, PlayOptions& options) {
    // A fade may be as long as one pass's cap, 600 seconds. 0 is accepted and stored, so it can
    // still be told from no --fade.
    const std::optional<double> seconds = cli::parseSeconds(value, runCapSeconds);
    if (!seconds) {
        return "--fade needs a number of seconds from 0 to " + cli::decimals(runCapSeconds, 0) + ", not " +
               quoted(value);
    }
    options.fadeSeconds = *seconds;
    return {};
}

std::string applyRollPatterns(std::string_view value, PlayOptions& options) {
    // The number of names is not limited here, because the length of the order list is unknown
    // until the module is read.
    options.rollPatterns = cli::listItems(value);
    return {};
}

std::string applyRollNames(std::string_view value, PlayOptions& options) {
    std::vector<std::string> names = cli::listItems(value);
    // Fewer names than channels are fine; only a surplus is refused, since a name past the last
    // channel would belong to nothing.
    if (names.size() > audio::rollChannels) {
        return "--roll-names takes at most " + std::to_string(audio::rollChannels) + " names, one a channel, not " +
               quoted(value);
    }
    options.rollNames = std::move(names);
    return {};
}

// A count of pattern lines for the roll's beat or bar lines.
template <std::uint32_t audio::RollMetre::*lines>
std::string applyRollLines(std::string_view name, std::string_view value, PlayOptions& options) {
    // The lines are counted afresh from each pattern's start, so a spacing longer than a pattern
    // would have no further meaning. Zero is refused as well, because it is no spacing.
    const auto count = parseCount(value, music::linesPerPattern);
    if (!count || *count == 0) {
        return std::string(name) + " needs a number of pattern lines 1.." + std::to_string(music::linesPerPattern) +
               ", not " + quoted(value);
    }
    // The template argument picks beatLines or barLines, so both options share one check and one
    // range; the name is passed in only for the message.
    options.rollMetre.*lines = static_cast<std::uint32_t>(*count);
    return {};
}

std::string applyRollBeat(std::string_view value, PlayOptions& options) {
    return applyRollLines<&audio::RollMetre::beatLines>("--roll-beat", value, options);
}

std::string applyRollBar(std::string_view value, PlayOptions& options) {
    return applyRollLines<&audio::RollMetre::barLines>("--roll-bar", value, options);
}

std::string applyRollDrums(std::string_view value, PlayOptions& options) {
    // Gathered apart from the options, so that a bad number late in the list leaves rollDrums
    // unset.
    std::uint16_t channels = 0;
    // An empty value skips the list and stores 0, which means no drum channels; an unset rollDrums
    // instead leaves the roll to tell drums by their hits.
    if (!value.empty()) {
        for (const std::string& item : cli::listItems(value)) {
            const auto channel = parseCount(item, audio::rollChannels - 1);
            if (!channel) {
                return "--roll-drums needs channel numbers 0.." + std::to_string(audio::rollChannels - 1) +
                       ", comma-separated, not " + quoted(value);
            }
            // Channel n sets bit n: "0,2" gives 1 | 4 = 5. A channel named twice sets the same bit
            // again. The 16 bits hold channels 0 to 15, so rollChannels must not exceed 16.
            channels = static_cast<std::uint16_t>(channels | 1u << *channel);
        }
    }
    options.rollDrums = channels;
    return {};
}

std::string applyAlbum(std::string_view value, PlayOptions& options) {
    // An empty folder must be refused here, because parsePlayOptions takes an empty albumDirectory
    // to mean that --album was not given. The folder is not added to outputs either, so any entry
    // there during an album run is another output.
    if (value.empty()) return "--album needs a folder";
    options.albumDirectory = value;
    return {};
}

// A template argument names the field to fill, so switches and plain outputs need no function of
// their own. The outputs marked OutputUse::stream are those that the closing help text lists as
// taking '-'; --roll and --stems are marked whole. A change to a row's mark needs the same change
// in that text, which is written by hand.
const OptionRow optionTable[] = {
    {"--builtin", "K", "Play built-in tune K (0.." + std::to_string(builtinTuneCount - 1) + ") instead of a file.",
     applyBuiltin},
    {"--ticks", "N", "Play N player ticks after the start.", applyTicks},
    {"--seconds", "S", "Play S seconds (rounded to whole ticks).", applySeconds, false, "--ticks"},
    {"--loops", "N", "Play until the order list has wrapped N times (the default is once).", applyLoops, false,
     "--ticks"},
    {"--info", "", "Print the module's facts, one \"name: value\" line each.", cli::applySwitch<&PlayOptions::info>},
    {"--imf-rate", "HZ", "The rate of an IMF file's delays, 560 or 700 (560 unless told; the file does not say).",
     applyImfRate},
    {"--opl-log", "FILE", "Write every register write as a line \"T RR VV\" (T the tick, 0 for the start).",
     applyOutput<&PlayOptions::oplLogPath, OutputUse::stream>},
    {"--wav", "FILE", "Write the sound as 16-bit mono PCM.", applyOutput<&PlayOptions::wavPath, OutputUse::stream>},
    {"--rate", "HZ", audio::rateOptionHelp("the WAVs"), applyRate, false, {}, "--wav --stems"},
    {"--vgm", "FILE", audio::vgmOptionHelp("the register writes", ", GD3 title"),
     applyOutput<&PlayOptions::vgmPath, OutputUse::stream>},
    {"--roll", "FILE",
     "Draw the notes as a piano roll PNG: time across, pitch up, a colour a channel\n"
     "      (a legend names them), each note until it falls silent, drums as hits in a\n"
     "      strip below, a bright line and a header (order position, time) where each\n"
     "      pattern starts, the Cs named there.",
     applyOutput<&PlayOptions::rollPath, OutputUse::whole>},
    {"--roll-names",
     "LIST",
     "Name the channels in the roll's legend: comma-separated, channel 0 first, an empty\n"
     "      name for a channel left unnamed (letters and digits show, in capitals).",
     applyRollNames,
     false,
     {},
     "--roll"},
    {"--roll-beat",
     "N",
     "Draw a faint line down the roll every N pattern lines (a beat), from each\n"
     "      pattern's start.",
     applyRollBeat,
     false,
     {},
     "--roll"},
    {"--roll-bar",
     "N",
     "Draw a stronger line down the roll every N pattern lines (a bar), from each\n"
     "      pattern's start.",
     applyRollBar,
     false,
     {},
     "--roll"},
    {"--roll-patterns",
     "LIST",
     "Name the patterns in the roll's headers: comma-separated, by order\n"
     "      position.",
     applyRollPatterns,
     false,
     {},
     "--roll"},
    {"--roll-drums",
     "LIST",
     "Draw these channels (comma-separated numbers, none if empty) in the roll's drum\n"
     "      strip and the rest as notes, in place of telling drums by their hits.",
     applyRollDrums,
     false,
     {},
     "--roll"},
    {"--stems", "DIR", audio::stemsOptionHelp(), applyOutput<&PlayOptions::stemsDirectory, OutputUse::whole>},
    {"--fade",
     "S",
     "Fade the sound files out over their last S seconds.",
     applyFade,
     false,
     {},
     "--wav --stems --flac --opus --album"},
    {"--flac", "FILE",
     "Write the sound as 16-bit " + std::to_string(albumRateHz) + " Hz FLAC, tagged, with its loudness.",
     applyOutput<&PlayOptions::flacPath, OutputUse::stream>},
    {"--opus", "FILE",
     "Write the sound as Opus at about " + std::to_string(audio::opusBitrate / 1000) +
         " kb/s, tagged, with its loudness.",
     applyOutput<&PlayOptions::opusPath, OutputUse::stream>},
    {"--album", "DIR", albumOptionHelp(), applyAlbum},
};

std::string takeModuleFile(std::string_view argument, PlayOptions& options) {
    // An empty name doubles as "none yet", so a second plain argument is refused rather than
    // replacing the first.
    if (!options.file.empty()) return "more than one module file: " + quoted(argument);
    options.file = argument;
    return {};
}

}   // namespace

ParseResult parsePlayOptions(const std::vector<std::string_view>& arguments) {
    ParseResult result;
    result.outcome = cli::parseOptionTable(optionTable, arguments, result.options, takeModuleFile);
    // Help, version and failed options leave here, so the checks below see only command lines
    // whose options were each accepted.
    if (result.outcome.action != cli::ParseAction::run) return result;
    // A failure carries fresh options, so nothing parsed so far reaches the caller with it.
    auto fail = [](std::string error) { return ParseResult{{cli::ParseAction::fail, std::move(error)}, {}}; };
    // The album comes first because it plays without a file or --builtin, which the check further
    // down would refuse. Lengths and --fade are left to pass, as they apply to its tracks.
    if (!result.options.albumDirectory.empty()) {
        if (!result.options.file.empty() || result.options.builtin) {
            return fail("--album plays the built-in tunes: give no module file or --builtin");
        }
        if (!result.options.outputs.empty() || result.options.info) {
            return fail("--album writes the album alone: give no other output or --info");
        }
        return result;
    }
    // Exactly one source must be given. With both, false == false holds; with neither, true ==
    // true holds; with one, the sides differ and the run goes on. The optional is tested for being
    // set, so built-in tune 0 counts as given.
    if (result.options.file.empty() == !result.options.builtin) {
        return fail(result.options.builtin ? "give a module file or --builtin, not both" : "no module file given");
    }
    const std::vector<std::string>& outputs = result.options.outputs;
    // Facts and an output's bytes on the same stream would run into each other.
    if (result.options.info && std::find(outputs.begin(), outputs.end(), "-") != outputs.end()) {
        return fail("--info prints to standard output, which '-' gives to an output");
    }
    return result;
}

std::string playUsageText() {
    // The cap, the tick rate and the retraces per tick are put in from their constants, so the
    // text follows a change in them; 600 seconds / 60 gives the 10 minutes a pass.
    std::string text =
        "Usage: retrace-play [OPTION]... FILE\n"
        "       retrace-play [OPTION]... --builtin K\n"
        "       retrace-play [--loops N | --ticks N | --seconds S] [--fade S] --album DIR\n"
        "Plays a RAD version 1 module on the Retrace player, headless and as fast as the machine\n"
        "allows, and writes what it plays to files. FILE may also be a register log, told by its\n"
        "content: VGM or VGZ (one YM3812 or YM3526), DOSBox's DRO (0.1, 2.0) or IMF (types 0 and 1),\n"
        "played on the chip at its stamped times, once through its loop unless --loops says more,\n"
        "for --ticks or --seconds as long as they say. A module without --ticks or --seconds plays until the\n"
        "order list first wraps (with --loops N, until it has wrapped N times), for at most " +
        cli::countText(static_cast<std::uint64_t>(runCapSeconds) / secondsPerMinute) +
        "\nminutes a pass. The player ticks on every second retrace, " + common::retracePaceText() + " / " +
        std::to_string(show::retracesPerPlayerTick) + ",\nabout " + cli::decimals(show::playerTickRateHz, 3) +
        " times a second; in the sound files tick k falls where the show would play it,\non retrace " +
        std::to_string(show::retracesPerPlayerTick) + "k, and the sound lasts until tick N + 1 would come.\n\n";
    text += cli::optionTableHelp(optionTable);
    // The module's names stand in the order in which formatFacts prints them; a fact added there
    // has to be added here by hand.
    text +=
        "  --help      Show this text.\n"
        "  --version   Show the version.\n"
        "  --          End the options (a module file named like an option follows).\n\n"
        "--info names: accepted, initial_speed, description, instruments, order_length, orders\n"
        "(pattern numbers, jump markers as jN), patterns, stored_lines, effects, undefined_instrument_notes,\n"
        "length_ticks, length_seconds (until the order list first wraps; never if it does not).\n"
        "For a log: accepted, format, chip and clock_hz (VGM), hardware and second_bank_writes (DRO),\n"
        "imf_rate_hz (IMF), title, game, composer, writes, loop, length_seconds (of what is played),\n"
        "moved_writes (those that came faster than the chip takes them, moved to two samples after\n"
        "the one before) and largest_move_samples.\n\n"
        "FILE may be a device or a FIFO, written in place; '-' for --opl-log, --wav, --vgm, --flac and\n"
        "--opus is standard output. Other files are written whole under a temporary name and take\n"
        "their names only when the whole run succeeds; a folder made for --stems or --album is removed\n"
        "again if it fails, and a failed album leaves no track behind.\n\n"
        "Exit status: 0 played; 1 the module could not be read or was refused, or an output could not\n"
        "be written; 2 bad arguments (outputs that are one file named twice, or the module itself,\n"
        "among them).\n";
    return text;
}

}   // namespace play

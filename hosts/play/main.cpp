// retrace-play: one module on the Retrace player, or one register log on the chip, headless, to
// sound files, register logs and the facts of what it played.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cli/CommandLine.hpp"
#include "cli/OutputFile.hpp"
#include "common/OplLog.hpp"
#include "data/BuiltInData.hpp"
#include "music/ModuleFormat.hpp"
#include "play/Album.hpp"
#include "play/LogPlay.hpp"
#include "play/PlayOptions.hpp"
#include "play/TuneClock.hpp"
#include "play/TuneRun.hpp"
#include "play/TuneSound.hpp"

namespace {

constexpr std::size_t largestModuleBytes = music::moduleAddressLimit;
constexpr std::size_t largestFileBytes = 64u << 20;   // a register log; a module is refused past its own limit

// Reports on standard error and returns 1, so that a caller can hand the result straight back as
// the exit status.
int fail(const std::string& source, const std::string& reason) {
    std::fprintf(stderr, "retrace-play: %s: %s\n", source.c_str(), reason.c_str());
    return 1;
}

// Reads the whole file, or says why not.
std::string readInputFile(const std::string& path, std::vector<std::uint8_t>& bytes) {
    // An empty result means success, with the contents appended to `bytes`.
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return errno == ENOENT ? "no such file" : std::string("cannot open: ") + std::strerror(errno);
    std::uint8_t buffer[4096];
    std::size_t got = 0;
    // Stops soon after the limit is passed, so a huge file or an endless device costs at most one
    // buffer more than the limit in memory. The size check below then refuses it.
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0 && bytes.size() <= largestFileBytes) {
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    const bool failed = std::ferror(file) != 0;
    // Kept before fclose, which may change errno.
    const int error = errno;
    std::fclose(file);
    if (failed) return std::string("cannot read: ") + std::strerror(error);
    if (bytes.empty()) return "empty file";
    if (bytes.size() > largestFileBytes) return "larger than " + std::to_string(largestFileBytes) + " bytes";
    return {};
}

// Plays one tune or log and returns the exit status. A register log leaves early through playLog;
// a module goes on to be checked, played into the attached outputs and finished.
int run(const play::PlayOptions& options) {
    std::vector<std::uint8_t> fileBytes;
    std::string source;
    music::RadModule module;
    if (options.builtin) {
        source = "built-in tune " + std::to_string(*options.builtin);
        const auto tune = data::tuneModules[static_cast<std::size_t>(*options.builtin)];
        module = {tune.data(), static_cast<std::uint32_t>(tune.size())};
    } else {
        source = cli::printablePath(options.file);
        if (std::string reason = readInputFile(options.file, fileBytes); !reason.empty()) return fail(source, reason);
        // Decided from the contents, the name and whether an IMF rate was given. What is not taken
        // for a log is tried as a module, and readModuleLayout below judges it.
        const logs::LogKind kind = logs::logKindOf(fileBytes, options.file, options.imfRateHz.has_value());
        if (kind != logs::LogKind::none) return play::playLog(options, source, kind, fileBytes);
        // Checked only after the logs have gone their way, since they may be larger than a module.
        if (fileBytes.size() > largestModuleBytes) {
            return fail(source, "larger than " + std::to_string(largestModuleBytes) + " bytes");
        }
        // Made from a pointer into fileBytes, which is declared at the top of the function and not
        // changed again, so the pointer stays valid through the whole run.
        module = {fileBytes.data(), static_cast<std::uint32_t>(fileBytes.size())};
    }

    music::ModuleLayout layout;
    const music::ModuleFault fault = music::readModuleLayout(module, layout);
    // Comes before the fault is acted on, so --info prints its facts for a refused module too.
    if (options.info) {
        const play::ModuleFacts facts = play::gatherFacts(module);
        std::fputs(play::formatFacts(facts).c_str(), stdout);
    }
    if (fault != music::ModuleFault::none) return fail(source, std::string("refused: ") + music::describeFault(fault));

    const std::uint64_t ticks = play::ticksToPlay(module, options.ticks, options.loops);

    cli::OutputSet outputs;
    if (!options.builtin) outputs.addInput(options.file);
    // The log, the sound and the encoded outputs are all set up on the one set before it is asked
    // whether it is ready, so an output problem ends the run before a tick is played.
    cli::OutputFile* logFile = options.oplLogPath.empty() ? nullptr : &outputs.open(options.oplLogPath);
    play::TuneSound sound(options, play::moduleTitle(module), ticks, outputs);
    play::EncodedOutputs encoded(options, outputs);
    if (!outputs.ready()) {
        std::fprintf(stderr, "retrace-play: %s\n", outputs.problem().c_str());
        return outputs.problemStatus();
    }

    play::PlayMachine machine;
    std::unique_ptr<common::OplLog> log;
    if (logFile) {
        log = std::make_unique<common::OplLog>(*logFile, show::retracesPerPlayerTick);
        machine.attach(*log);
    }
    // Stays empty when no sound is wanted. Otherwise it captures `sound` by reference, which
    // outlives the call to playTune.
    play::TickWatch watch;
    if (sound.wanted()) {
        machine.attach(sound);
        watch = [&sound](std::uint64_t tick, const music::TickReport& report) { sound.afterTick(tick, report); };
    }
    // The log and the sound have to be attached by now to take part from the first tick.
    play::playTune(module, ticks, machine, watch);
    // The run is ended before the encoded outputs are made and the set is finished, so what the
    // end of the run still writes comes before finish.
    machine.endRun();
    encoded.make(module, ticks);
    const std::vector<std::string> failures = outputs.finish(true);
    for (const std::string& failure : failures) std::fprintf(stderr, "retrace-play: %s\n", failure.c_str());
    // The summary line appears only when nothing else was asked for, which keeps it out of
    // --info's text and of output sent to standard output.
    if (failures.empty() && !options.info && options.outputs.empty()) {
        std::printf("%s: played %llu ticks, %.3f seconds\n", source.c_str(), static_cast<unsigned long long>(ticks),
                    play::secondsOfTicks(ticks));
    }
    return failures.empty() ? 0 : 1;
}

}   // namespace

int main(int argc, char** argv) {
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    const play::ParseResult parsed = play::parsePlayOptions(arguments);
    // A status here means that the command line has been dealt with and nothing is to be played.
    if (const auto status = cli::answerCommandLine("retrace-play", parsed.outcome, play::playUsageText()))
        return *status;
    const int status = parsed.options.albumDirectory.empty() ? run(parsed.options) : play::makeAlbum(parsed.options);
    // Output that could not be flushed turns even a successful run into exit status 1.
    return cli::flushStandardOutput("retrace-play") ? status : 1;
}

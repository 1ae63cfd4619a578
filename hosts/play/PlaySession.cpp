/*
 * Carries one run from parsed options to an exit status. The module's bytes come from a file or
 * from the built-in data, and its layout must be accepted before any output is created. The
 * outputs are attached to the machine before playTune, because starting the module already writes
 * registers. They are committed only after endRun, so a run that fails earlier never reaches the
 * commit.
 */
#include "play/PlaySession.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "data/BuiltInData.hpp"
#include "play/TuneClock.hpp"

namespace play {

namespace {

int fail(std::FILE* err, const std::string& source, const std::string& reason) {
    std::fprintf(err, "retrace-play: %s: %s\n", source.c_str(), reason.c_str());
    return 1;
}

}  // namespace

// Appends to `bytes`, so the caller passes an empty vector.
std::string readModuleFile(const std::string& path, std::vector<std::uint8_t>& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return errno == ENOENT ? "no such file" : std::string("cannot open: ") + std::strerror(errno);
    std::uint8_t buffer[4096];
    std::size_t got = 0;
    // Reads on until the size has passed the limit, so a file of exactly 65536 bytes is accepted
    // and one byte more is noticed. At most one 4096-byte block goes beyond the limit, which
    // bounds memory even for an endless device.
    while (bytes.size() <= largestModuleBytes && (got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    const bool failed = std::ferror(file) != 0;
    // Saved before fclose, which may change errno.
    const int error = errno;
    std::fclose(file);
    if (failed) return std::string("cannot read: ") + std::strerror(error);
    if (bytes.empty()) return "empty file";
    if (bytes.size() > largestModuleBytes) return "larger than 65536 bytes";
    return {};
}

std::string PlayOutputs::open(const PlayOptions& options, PlayMachine& machine) {
    if (!options.oplLogPath.empty()) {
        // The log writes into the file, so the file is created and checked first, and nothing is
        // attached if that fails.
        oplLogFile_.emplace(options.oplLogPath);
        if (!oplLogFile_->ok()) return options.oplLogPath + ": " + oplLogFile_->error();
        oplLog_.emplace(*oplLogFile_);
        machine.attach(*oplLog_);
    }
    return {};
}

std::string PlayOutputs::commit() {
    if (oplLogFile_ && !oplLogFile_->commit()) return oplLogFile_->path() + ": " + oplLogFile_->error();
    return {};
}

int playSession(const PlayOptions& options, std::FILE* out, std::FILE* err) {
    // A file's module only points into this buffer, so it must stay alive and unchanged until
    // playing is over.
    std::vector<std::uint8_t> fileBytes;
    std::string source;
    music::RadModule module;
    if (options.builtin) {
        source = "built-in tune " + std::to_string(*options.builtin);
        const auto tune = data::tuneModules[static_cast<std::size_t>(*options.builtin)];
        module = {tune.data(), static_cast<std::uint32_t>(tune.size())};
    } else {
        source = options.file;
        if (std::string reason = readModuleFile(options.file, fileBytes); !reason.empty()) return fail(err, source, reason);
        module = {fileBytes.data(), static_cast<std::uint32_t>(fileBytes.size())};
    }

    // Printed before the refusal below, so a refused module still gets its "accepted: no" line.
    if (options.info) std::fputs(formatFacts(gatherFacts(module)).c_str(), out);
    music::ModuleLayout layout;
    if (const music::ModuleFault fault = music::readModuleLayout(module, layout); fault != music::ModuleFault::none) {
        return fail(err, source, std::string("refused: ") + music::describeFault(fault));
    }

    const std::uint64_t cap = ticksInSeconds(runCapSeconds);
    // A tick count from the user is taken as it is, even beyond the cap. Otherwise the tune's
    // length is used, cut to the cap, and a tune that never wraps gets the cap itself. tuneLength
    // plays on a machine of its own, so nothing of it reaches the outputs.
    const std::uint64_t ticks = options.ticks ? *options.ticks : std::min(tuneLength(module).value_or(cap), cap);

    PlayMachine machine;
    PlayOutputs outputs;
    if (std::string problem = outputs.open(options, machine); !problem.empty()) {
        std::fprintf(err, "retrace-play: %s\n", problem.c_str());
        return 1;
    }
    playTune(module, ticks, machine);
    machine.endRun();
    if (std::string problem = outputs.commit(); !problem.empty()) {
        std::fprintf(err, "retrace-play: %s\n", problem.c_str());
        return 1;
    }
    // Printed only when neither facts nor outputs were asked for, so it can't end up among data
    // sent to standard output.
    if (!options.info && options.outputs.empty()) {
        std::fprintf(out, "%s: played %llu ticks, %.3f seconds\n", source.c_str(), static_cast<unsigned long long>(ticks),
                     secondsOfTicks(ticks));
    }
    return 0;
}

}  // namespace play

/*
 * Plays the show once without a window and turns the outcome into an exit status. record() opens
 * the outputs, builds the machine and hands it to the show, which drives everything else through
 * waitRetrace(). Each such call takes the captures due, advances the count and then plays the keys
 * due, so captures and keys share one retrace numbering. The run ends when the show returns or
 * when waitRetrace() throws. Missed captures and lost keys gather in one list of failures, which
 * decides how the outputs are finished.
 */
#include "recorder/Recording.hpp"

#include <cstdio>
#include <memory>

#include "audio/SoundFiles.hpp"
#include "common/OplLog.hpp"
#include "common/Png.hpp"
#include "platform/KeyTable.hpp"
#include "show/Show.hpp"

namespace recorder {

namespace {

std::vector<std::uint8_t> screenDump(const platform::FrameBuffer& screen, const common::Dac& dac) {
    // Pixels go out as palette indices and DAC components as they are held, unscaled, so the dump
    // keeps what the PNG path resolves into colours.
    std::vector<std::uint8_t> bytes(screen.pixels, screen.pixels + platform::visiblePixels);
    bytes.reserve(platform::visiblePixels + dacDumpBytes);
    for (const platform::Rgb6& colour : dac) bytes.insert(bytes.end(), {colour.red, colour.green, colour.blue});
    return bytes;
}

void reportError(const std::string& message) { std::fprintf(stderr, "retrace-record: %s\n", message.c_str()); }

}   // namespace

// Needs one entry in captureFiles for each capture, since both are walked by the same index. Keys
// that share a retrace keep their command-line order, because a multimap holds equal keys in order
// of insertion.
RecorderMachine::RecorderMachine(const Options& options, const std::vector<cli::OutputFile*>& captureFiles)
    : HostMachine(nullptr),
      frames_(options.frames),
      capRetrace_(showTimeCapRetrace()),
      escPortFrom_(options.escPortFrom) {
    for (const ScriptedKey& key : options.keys) keys_.insert({key.retrace, key.key});
    for (std::size_t i = 0; i < options.captures.size(); ++i) {
        captures_.insert({options.captures[i].retrace, {options.captures[i], captureFiles[i]}});
    }
    // waitRetrace() starts at retrace 1, so keys set for retrace 0 must be played here or they
    // would never be.
    playScript(0);
}

// With --frames 100 the call for retrace 101 throws, so retrace 100 still gets its captures and
// keys. The cap is exclusive: its own retrace is never entered, and a capture set there counts as
// missed.
void RecorderMachine::waitRetrace() {
    const std::uint64_t next = retraces() + 1;
    if (frames_ && next > *frames_) throw Stop{};
    if (!frames_ && next >= capRetrace_) throw CapReached{};
    const auto [first, last] = captures_.equal_range(next);
    for (auto it = first; it != last; ++it) capture(it->second);
    // What remains in the map when the run ends is exactly what was missed.
    captures_.erase(first, last);
    advanceRetrace();
    playScript(next);
}

void RecorderMachine::playScript(std::uint64_t retrace) {
    const auto [first, last] = keys_.equal_range(retrace);
    for (auto it = first; it != last; ++it) {
        // A lost key makes the run another than the one asked for: it fails, as RETRACER.EXE's does.
        if (!pushKeystroke(it->second)) {
            failures_.push_back("retrace " + std::to_string(retrace) + ": the keyboard buffer is full, a key is lost");
        }
    }
    // Equality is enough, as the retraces arrive here one by one from 0.
    if (escPortFrom_ && *escPortFrom_ == retrace) setKeyboardPort(platform::pcKey("esc").make);
}

void RecorderMachine::capture(const PendingCapture& pending) {
    pending.file->write(
        pending.request.kind == CaptureKind::dump
            ? screenDump(screen(), dac())
            : common::encodePng(platform::screenWidth, platform::screenHeight, common::screenToRgb(screen(), dac())));
    pending.file->complete();
}

// Must run before the failures are read. A capture at 150 in a run of 100 frames is reported as
// ended after 100 retraces, before retrace 150.
void RecorderMachine::reportMissedCaptures() {
    for (const auto& [retrace, pending] : captures_) {
        failures_.push_back(cli::printablePath(pending.request.path) + " not written: the show ended after " +
                            std::to_string(retraces()) + " retraces, before retrace " + std::to_string(retrace));
    }
    captures_.clear();
}

int record(const Options& options) {
    const audio::SoundFileOptions soundOptions{.wavPath = options.wavPath,
                                               .rateHz = options.rateHz,
                                               .vgmPath = options.vgmPath,
                                               .stemsDirectory = {},
                                               .tag = {.title = {},
                                                       .game = "Retrace",
                                                       .system = "IBM PC/AT",
                                                       .author = {},
                                                       .date = {},
                                                       .creator = "retrace-record",
                                                       .notes = {}},
                                               .endRetrace = options.frames,
                                               .endChipSample = {},
                                               .chipClockHz = audio::chipMasterClockHz};
    // Without --frames the length is checked against the cap, the longest such a run can get. A
    // refusal here leaves with status 2 before any output is opened.
    if (std::string problem = audio::soundLengthProblem(soundOptions, options.frames.value_or(showTimeCapRetrace()));
        !problem.empty()) {
        reportError(problem);
        return 2;
    }

    // Every output is opened before the show starts.
    cli::OutputSet outputs;
    std::vector<cli::OutputFile*> captureFiles;
    for (const Capture& capture : options.captures) captureFiles.push_back(&outputs.open(capture.path));
    cli::OutputFile* oplLogFile = options.oplLogPath.empty() ? nullptr : &outputs.open(options.oplLogPath);
    std::unique_ptr<audio::SoundFiles> sound;
    if (soundOptions.any()) sound = std::make_unique<audio::SoundFiles>(soundOptions, outputs);
    if (!outputs.ready()) {
        reportError(outputs.problem());
        return outputs.problemStatus();
    }

    RecorderMachine machine(options, captureFiles);
    std::unique_ptr<common::OplLog> oplLog;
    if (oplLogFile) {
        oplLog = std::make_unique<common::OplLog>(*oplLogFile);
        machine.attach(*oplLog);
    }
    std::unique_ptr<audio::SoundRecorder> soundRecorder;
    if (sound) {
        // Without --frames the run ends with the sign-off on the terminal: no progress line then.
        if (options.frames) sound->showProgress(*options.frames);
        soundRecorder = std::make_unique<audio::SoundRecorder>(*sound);
        machine.attach(*soundRecorder);
    }

    auto core = std::make_unique<show::Core>();
    bool capped = false;
    // Stop is an ordinary end, as with --frames, and leaves no mark; only the cap turns the run
    // into a failure.
    try {
        show::runShow(*core, machine);
    } catch (const common::HostMachine::Stop&) {
    } catch (const RecorderMachine::CapReached&) {
        capped = true;
    }
    machine.endRun();
    machine.reportMissedCaptures();

    std::vector<std::string> failures = machine.failures();
    // Finishing can itself fail, so its failures join the list before the exit status is chosen.
    const std::vector<std::string> outputFailures = outputs.finish(!capped && failures.empty());
    failures.insert(failures.end(), outputFailures.begin(), outputFailures.end());
    for (const std::string& failure : failures) reportError(failure);
    if (capped) {
        reportError("stopped at " + showTimeCapName() + " (" + std::to_string(machine.retraces()) +
                    " retraces) before the show ended; use --frames N to record a set length");
    }
    if (capped || !failures.empty()) return 1;
    // The sign-off of a run that succeeded comes last, so that a closed standard output costs no
    // file; where standard output is itself an output, it goes to standard error.
    std::fputs(machine.printed().c_str(), outputs.writesStandardOutput() ? stderr : stdout);
    return cli::flushStandardOutput("retrace-record") ? 0 : 1;
}

}   // namespace recorder

#include "recorder/Recording.hpp"

#include <cstdio>
#include <memory>

#include "audio/SoundFiles.hpp"
#include "common/AtomicFile.hpp"
#include "common/OplLog.hpp"
#include "common/PcKeys.hpp"
#include "common/Png.hpp"
#include "show/Show.hpp"

namespace recorder {

namespace {

constexpr std::size_t dacBytes = std::size_t{platform::dacEntries} * 3;

std::vector<std::uint8_t> screenDump(const platform::FrameBuffer& screen, const common::Dac& dac) {
    std::vector<std::uint8_t> bytes(screen.pixels, screen.pixels + platform::visiblePixels);
    bytes.reserve(platform::visiblePixels + dacBytes);
    for (const platform::Rgb6& colour : dac) bytes.insert(bytes.end(), {colour.red, colour.green, colour.blue});
    return bytes;
}

void reportError(const std::string& message) { std::fprintf(stderr, "retrace-record: %s\n", message.c_str()); }

}  // namespace

RecorderMachine::RecorderMachine(const Options& options)
    : frames_(options.frames), capRetrace_(showTimeCapRetrace()), escPortFrom_(options.escPortFrom) {
    for (const ScriptedKey& key : options.keys) keys_.insert({key.retrace, key.key});
    for (const Capture& request : options.captures) captures_.insert({request.retrace, request});
    playScript(0);
}

void RecorderMachine::waitRetrace() {
    const std::uint64_t next = retraces() + 1;
    if (frames_ && next > *frames_) throw Stop{};
    if (!frames_ && next >= capRetrace_) throw CapReached{};
    const auto [first, last] = captures_.equal_range(next);
    for (auto it = first; it != last; ++it) capture(it->second);
    captures_.erase(first, last);
    advanceRetrace();
    playScript(next);
}

void RecorderMachine::playScript(std::uint64_t retrace) {
    const auto [first, last] = keys_.equal_range(retrace);
    for (auto it = first; it != last; ++it) {
        if (!pushKeystroke(it->second)) {
            reportError("retrace " + std::to_string(retrace) + ": the keyboard buffer is full, a key is lost");
        }
    }
    if (escPortFrom_ && *escPortFrom_ == retrace) setKeyboardPort(common::escMake);
}

void RecorderMachine::capture(const Capture& request) {
    const std::vector<std::uint8_t> bytes =
        request.kind == CaptureKind::dump
            ? screenDump(screen(), dac())
            : common::encodePng(platform::screenWidth, platform::screenHeight, common::screenToRgb(screen(), dac()));
    if (std::string error = common::writeFileAtomically(request.path, bytes); !error.empty()) {
        failures_.push_back("cannot write " + request.path + ": " + error);
    }
}

void RecorderMachine::reportMissedCaptures() {
    for (const auto& [retrace, request] : captures_) {
        failures_.push_back(request.path + " not written: the show ended after " + std::to_string(retraces()) +
                            " retraces, before retrace " + std::to_string(retrace));
    }
    captures_.clear();
}

int record(const Options& options) {
    // Every output must be writable before the show starts; a probe leaves nothing behind.
    for (const std::string& path : options.outputs) {
        common::AtomicFile probe(path);
        if (!probe.ok()) {
            reportError("cannot write " + path + ": " + probe.error());
            return 2;
        }
    }

    RecorderMachine machine(options);
    std::unique_ptr<common::AtomicFile> oplLogFile;
    std::unique_ptr<common::OplLog> oplLog;
    if (!options.oplLogPath.empty()) {
        oplLogFile = std::make_unique<common::AtomicFile>(options.oplLogPath);
        oplLog = std::make_unique<common::OplLog>(*oplLogFile);
        machine.attach(*oplLog);
    }

    audio::SoundFileOptions soundOptions{.wavPath = options.wavPath,
                                         .rateHz = options.rateHz,
                                         .vgmPath = options.vgmPath,
                                         .stemsDirectory = {},
                                         .tag = {.title = {},
                                                 .game = "Retrace",
                                                 .system = "IBM PC/AT",
                                                 .author = {},
                                                 .date = {},
                                                 .creator = "retrace-record",
                                                 .notes = {}}};
    std::unique_ptr<audio::SoundFiles> sound;
    std::unique_ptr<audio::SoundRecorder> soundRecorder;
    if (soundOptions.any()) {
        sound = std::make_unique<audio::SoundFiles>(soundOptions);
        if (!sound->failures().empty()) {
            for (const std::string& failure : sound->failures()) reportError(failure);
            return 2;
        }
        // Without --frames the run ends with the sign-off on the terminal: no progress line then.
        if (options.frames) sound->showProgress(*options.frames);
        soundRecorder = std::make_unique<audio::SoundRecorder>(*sound);
        machine.attach(*soundRecorder);
    }

    auto core = std::make_unique<show::Core>();
    bool capped = false;
    try {
        show::runShow(*core, machine);
    } catch (const common::HostMachine::Stop&) {
    } catch (const RecorderMachine::CapReached&) {
        capped = true;
    }
    machine.endRun();
    machine.reportMissedCaptures();

    std::vector<std::string> failures = machine.failures();
    if (soundRecorder) failures.insert(failures.end(), soundRecorder->failures().begin(), soundRecorder->failures().end());
    if (oplLogFile && !oplLogFile->commit()) {
        failures.push_back("cannot write " + options.oplLogPath + ": " + oplLogFile->error());
    }
    for (const std::string& failure : failures) reportError(failure);
    if (capped) {
        reportError("stopped at the ten-minute cap (" + std::to_string(machine.retraces()) +
                    " retraces) before the show ended; use --frames N to record a set length");
    }
    return capped || !failures.empty() ? 1 : 0;
}

}  // namespace recorder

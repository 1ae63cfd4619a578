#include "play/TuneSound.hpp"

#include "audio/Timeline.hpp"
#include "common/AtomicFile.hpp"
#include "music/ModuleFormat.hpp"
#include "play/TuneClock.hpp"
#include "show/TickRate.hpp"

namespace play {

namespace {

// The retrace on which the sound of `ticks` ticks ends: where the tick after the last would come.
std::uint64_t endRetrace(std::uint64_t ticks) { return (ticks + 1) * show::retracesPerPlayerTick; }

}  // namespace

std::string moduleTitle(const music::RadModule& module) {
    music::ModuleLayout layout;
    if (music::readModuleLayout(module, layout) != music::ModuleFault::none || !layout.hasDescription) return {};
    std::string title;
    std::uint8_t byte = 0;
    for (std::uint32_t at = music::headerBytes; music::readByte(module, at, byte) && byte != music::descriptionEnd; ++at) {
        if (byte == music::descriptionLineEnd) {
            if (!title.empty()) break;
        } else if (byte <= music::descriptionLastSpaceRun) {
            title.append(byte, ' ');
        } else {
            title += static_cast<char>(byte);
        }
    }
    const std::size_t first = title.find_first_not_of(' '), last = title.find_last_not_of(' ');
    return first == std::string::npos ? std::string() : title.substr(first, last - first + 1);
}

TuneSound::TuneSound(const PlayOptions& options, const std::string& title, std::uint64_t ticks) : options_(options) {
    audio::SoundFileOptions sound;
    sound.wavPath = options.wavPath;
    sound.rateHz = options.rateHz;
    sound.vgmPath = options.vgmPath;
    sound.stemsDirectory = options.stemsDirectory;
    sound.tag = {.title = title, .game = "Retrace", .system = "IBM PC/AT", .author = {}, .date = {},
                 .creator = "retrace-play", .notes = {}};
    if (sound.any()) {
        files_ = std::make_unique<audio::SoundFiles>(sound);
        failures_ = files_->failures();
        const std::uint64_t end = audio::chipSampleAtRetrace(endRetrace(ticks));
        if (options.fadeSeconds > 0) {
            const auto fadeSamples = static_cast<std::uint64_t>(options.fadeSeconds * audio::chipMasterClockHz /
                                                                audio::chipClocksPerSample);
            files_->setFade(end - std::min(end, fadeSamples), end);
        }
        files_->showProgress(endRetrace(ticks));
    }
    if (!options.rollPath.empty()) {
        roll_ = std::make_unique<audio::PianoRoll>();
        common::AtomicFile probe(options.rollPath);
        if (!probe.ok()) failures_.push_back("cannot write " + options.rollPath + ": " + probe.error());
    }
}

void TuneSound::onRegisterWrite(const common::RegisterWrite& write) {
    if (files_) files_->write(write.retrace, write.indexInRetrace, write.reg, write.value);
    if (roll_) roll_->write(write.retrace / show::retracesPerPlayerTick, write.reg, write.value);
}

void TuneSound::onRetrace(std::uint64_t retrace) {
    if (files_) files_->renderTo(retrace);
}

void TuneSound::afterTick(std::uint64_t tick, const music::TickReport& report) {
    if (roll_ && report.linePlayed) roll_->markLine(tick, report.line);
}

void TuneSound::onEnd(std::uint64_t retraces) {
    const std::uint64_t ticks = retraces / show::retracesPerPlayerTick;
    if (files_) {
        std::vector<std::string> failures = files_->finish(endRetrace(ticks));
        failures_.insert(failures_.end(), failures.begin(), failures.end());
    }
    if (roll_) {
        roll_->end(ticks + 1);
        if (std::string error = common::writeFileAtomically(options_.rollPath, roll_->png()); !error.empty()) {
            failures_.push_back("cannot write " + options_.rollPath + ": " + error);
        }
    }
}

}  // namespace play

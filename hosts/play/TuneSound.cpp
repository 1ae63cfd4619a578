/*
 * Passes a playing tune's register writes on to sound files and to a piano roll, whichever of the
 * two the options ask for. The constructor works out where the run ends from its tick count,
 * because the fade and the sound's length must be known before the first write. After that the
 * callbacks feed both outputs as the tune plays, and onEnd closes them. The roll counts in player
 * ticks and the sound in retraces, so the callbacks convert between the two.
 */
#include "play/TuneSound.hpp"

#include <algorithm>

#include "audio/Timeline.hpp"
#include "music/ModuleFormat.hpp"
#include "play/TuneClock.hpp"
#include "show/TickRate.hpp"

namespace play {

// With two retraces to a tick, ten ticks end on retrace 22: tick 10 comes on retrace 20 and sounds
// for two more.
std::uint64_t endRetrace(std::uint64_t ticks) { return (ticks + 1) * show::retracesPerPlayerTick; }

std::optional<std::pair<std::uint64_t, std::uint64_t>> fadeBefore(std::uint64_t end, double fadeSeconds,
                                                                  std::uint64_t clockHz) {
    if (fadeSeconds <= 0) return std::nullopt;
    const auto length =
        static_cast<std::uint64_t>(fadeSeconds * static_cast<double>(clockHz) / audio::chipClocksPerSample);
    // A fade longer than the sound starts at sample 0, as the unsigned subtraction would wrap
    // without the min: end 1000 and length 5000 give 0 to 1000.
    return std::pair{end - std::min(end, length), end};
}

std::optional<std::pair<std::uint64_t, std::uint64_t>> fadeSamples(std::uint64_t ticks, double fadeSeconds) {
    return fadeBefore(audio::chipSampleAtRetrace(endRetrace(ticks)), fadeSeconds);
}

std::string moduleTitle(const music::RadModule& module) {
    music::ModuleLayout layout;
    if (music::readModuleLayout(module, layout) != music::ModuleFault::none || !layout.hasDescription) return {};
    std::string title;
    std::uint8_t byte = 0;
    for (std::uint32_t at = music::headerBytes; music::readByte(module, at, byte) && byte != music::descriptionEnd;
         ++at) {
        // Line ends before the first text are skipped, so leading empty lines do not leave the
        // tune untitled.
        if (byte == music::descriptionLineEnd) {
            if (!title.empty()) break;
        } else if (byte <= music::descriptionLastSpaceRun) {
            // A byte in this range is a count of spaces, not a character: 5 adds five of them.
            title.append(byte, ' ');
        } else {
            title += static_cast<char>(byte);
        }
    }
    // Text of spaces alone has no first non-space and gives an empty title.
    const std::size_t first = title.find_first_not_of(' '), last = title.find_last_not_of(' ');
    return first == std::string::npos ? std::string() : title.substr(first, last - first + 1);
}

audio::SoundFileOptions soundFileOptions(const PlayOptions& options, const audio::Gd3Tag& tag) {
    audio::SoundFileOptions sound;
    sound.wavPath = options.wavPath;
    sound.rateHz = options.rateHz;
    sound.vgmPath = options.vgmPath;
    sound.stemsDirectory = options.stemsDirectory;
    sound.tag = tag;
    return sound;
}

TuneSound::TuneSound(const PlayOptions& options, const std::string& title, std::uint64_t ticks,
                     cli::OutputSet& outputs) {
    audio::SoundFileOptions sound = soundFileOptions(options, {.title = title,
                                                               .game = "Retrace",
                                                               .system = "IBM PC/AT",
                                                               .author = {},
                                                               .date = {},
                                                               .creator = "retrace-play",
                                                               .notes = {}});
    const std::uint64_t lastRetrace = endRetrace(ticks);
    sound.endRetrace = lastRetrace;
    if (sound.any()) {
        // A refusal returns before either output is made, so wanted() is false and the callbacks
        // do nothing.
        if (std::string problem = audio::soundLengthProblem(sound, lastRetrace); !problem.empty()) {
            outputs.refuse(problem);
            return;
        }
        files_ = std::make_unique<audio::SoundFiles>(sound, outputs);
        if (const auto fade = fadeSamples(ticks, options.fadeSeconds.value_or(0)))
            files_->setFade(fade->first, fade->second);
        files_->showProgress(lastRetrace);
    }
    // The roll spans one tick more than the run, since the start's writes on retrace 0 take tick
    // 0.
    if (!options.rollPath.empty())
        roll_ =
            std::make_unique<RollOutput>(options, ticks + 1, audio::chipMasterClockHz, outputs.open(options.rollPath));
}

void TuneSound::onRegisterWrite(const common::RegisterWrite& write) {
    if (files_) files_->write(write.retrace, write.indexInRetrace, write.reg, write.value);
    if (roll_) {
        roll_->write(rollClock_.place(write.retrace, write.indexInRetrace), write.retrace / show::retracesPerPlayerTick,
                     write.reg, write.value);
    }
}

void TuneSound::onRetrace(std::uint64_t retrace) {
    if (files_) files_->renderTo(retrace);
    // A tick begins: the notes that have fallen silent by then end there.
    if (roll_ && retrace % show::retracesPerPlayerTick == 0)
        roll_->tickBegins(retrace / show::retracesPerPlayerTick, audio::chipSampleAtRetrace(retrace));
}

void TuneSound::afterTick(std::uint64_t tick, const music::TickReport& report) {
    if (!roll_ || !report.linePlayed) return;
    roll_->roll().markLine(tick, report.line,
                           patternStarts_ ? std::optional<std::uint16_t>(report.orderPosition) : std::nullopt);
    // The report tells whether the pattern changed after this line, so the flag is kept for the
    // next line played and must be set after markLine has used it.
    patternStarts_ = report.patternChanged;
}

void TuneSound::onEnd(std::uint64_t retraces) {
    // Retrace counts of 20 and 21 both give ten ticks and an end on retrace 22, the end the
    // constructor worked out for ten ticks.
    const std::uint64_t ticks = retraces / show::retracesPerPlayerTick;
    if (files_) files_->finish(endRetrace(ticks));
    if (roll_) roll_->finish();
}

}   // namespace play

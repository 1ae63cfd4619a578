/*
 * Plays a log of chip writes into whichever outputs the options ask for, and can print facts about
 * it. playLog() reads the bytes into a RegisterLog, lays them out as a LogTimeline and opens every
 * output before the first write is played. The timeline then calls back for each write with its
 * chip sample, and the sound files, the register log and the roll take it in turn. The encoded
 * files follow, from renderLogMix(), which plays the timeline afresh for each pass. Positions are
 * kept in chip samples, and LogClock converts them to retraces, ticks and seconds.
 */
#include "play/LogPlay.hpp"

#include <cstdio>
#include <memory>

#include "audio/SoundFiles.hpp"
#include "audio/SoundTrack.hpp"
#include "audio/Timeline.hpp"
#include "common/OplLog.hpp"
#include "common/WideInt.hpp"
#include "platform/RetraceTiming.hpp"
#include "play/Album.hpp"
#include "play/RollOutput.hpp"
#include "play/TuneSound.hpp"
#include "play/logs/ImfReader.hpp"
#include "play/logs/LogTimeline.hpp"
#include "show/TickRate.hpp"

namespace play {

namespace {

// The show's clock and seconds against the samples of a log's chip, which may run at a clock of
// its own (a 72nd of it a second).
struct LogClock {
    std::uint64_t clockHz;

    // The chip sample at which retrace n begins.
    std::uint64_t sampleAtRetrace(std::uint64_t retrace) const {
        // Retraces become seconds through the dot clock and seconds become samples through the
        // chip clock, in one fraction: only the final division rounds, downwards, and the wide
        // type holds the products.
        return static_cast<std::uint64_t>(
            static_cast<common::WideUnsigned>(retrace) * platform::dotsPerRetrace * clockHz /
            (static_cast<common::WideUnsigned>(platform::dotClockHz) * audio::chipClocksPerSample));
    }
    // The retrace in which chip sample n falls, and the player tick, for the outputs counted in ticks.
    std::uint64_t retraceOfSample(std::uint64_t sample) const {
        // The exact inverse of sampleAtRetrace(): the last retrace that begins at or before the
        // sample. At 2.5 samples a retrace, retrace 1 begins at sample 2, and (3 * 2 - 1) / 5
        // gives 1 for it; a plain 2 * 2 / 5 would give 0. Sample 1 gives (2 * 2 - 1) / 5 = 0.
        const common::WideUnsigned scaled =
            static_cast<common::WideUnsigned>(sample + 1) * platform::dotClockHz * audio::chipClocksPerSample;
        return static_cast<std::uint64_t>((scaled - 1) /
                                          (static_cast<common::WideUnsigned>(platform::dotsPerRetrace) * clockHz));
    }
    std::uint64_t tickOfSample(std::uint64_t sample) const {
        return retraceOfSample(sample) / show::retracesPerPlayerTick;
    }
    double secondsOf(std::uint64_t samples) const {
        return static_cast<double>(samples) * audio::chipClocksPerSample / static_cast<double>(clockHz);
    }
    std::uint64_t samplesIn(double seconds) const {
        // Cuts off a part sample, so the end never lies beyond the time asked for by a whole
        // sample.
        return static_cast<std::uint64_t>(seconds * static_cast<double>(clockHz) / audio::chipClocksPerSample);
    }
};

std::string decimals3(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", value);
    return text;
}

// Where --ticks or --seconds end the run, if given.
std::optional<std::uint64_t> givenEnd(const PlayOptions& options, const LogClock& clock) {
    // Seconds win if both are given. Ticks go through retraces, so they end on the show's clock
    // even if the log's chip runs at another.
    if (options.seconds) return clock.samplesIn(*options.seconds);
    if (options.ticks) return clock.sampleAtRetrace(*options.ticks * show::retracesPerPlayerTick);
    return std::nullopt;
}

// The log's mix at 48 kHz, as --wav makes it, for the encoded files.
void renderLogMix(const logs::LogTimeline& timeline, std::uint64_t clockHz,
                  std::optional<std::pair<std::uint64_t, std::uint64_t>> fade, const MixSink& sink) {
    // A new track for each call, so the encoding pass starts from the same state as the measuring
    // pass.
    audio::SoundTrack track(albumRateHz, false, clockHz);
    if (fade) track.setFade(fade->first, fade->second);
    const audio::PcmSink pcm = [&sink](int, std::span<const std::int16_t> samples) { sink(samples); };
    timeline.play([&](std::uint64_t sample, std::uint8_t reg, std::uint8_t value) {
        // The sound up to the write's sample must be made before the write goes in, or the change
        // would be heard too early.
        track.renderToSample(sample, pcm);
        track.writeAt(sample, reg, value);
    });
    // Carries the sound on from the last write to the end of the timeline.
    track.finishAtSample(timeline.summary().endSample, pcm);
}

// Empty fields leave no tag behind, and the game's name stands as the album.
audio::TrackTags logTags(const logs::LogTag& tag) {
    audio::TrackTags tags;
    if (!tag.title.empty()) tags.add("TITLE", tag.title);
    if (!tag.game.empty()) tags.add("ALBUM", tag.game);
    if (!tag.author.empty()) tags.add("ARTIST", tag.author);
    if (!tag.date.empty()) tags.add("DATE", tag.date);
    return tags;
}

// Returns the exit status, so that a caller can report and leave in one statement.
int fail(const std::string& source, const std::string& reason) {
    std::fprintf(stderr, "retrace-play: %s: %s\n", source.c_str(), reason.c_str());
    return 1;
}

}   // namespace

std::string formatLogFacts(const logs::RegisterLog& log, const logs::TimelineSummary& summary, bool imfRateGiven) {
    std::string out = "accepted: yes\nformat: " + log.format + "\n";
    for (const auto& [name, value] : log.facts) out += name + ": " + value + "\n";
    if (log.format.starts_with("IMF")) {
        out += "imf_rate_hz: " + std::to_string(log.unitsPerSecond) +
               (imfRateGiven ? " (as --imf-rate says)\n" : " (the file does not say; --imf-rate 700 for the other)\n");
    }
    out += "title: " + log.tag.title + "\ngame: " + log.tag.game + "\ncomposer: " + log.tag.author + "\n";
    out += "writes: " + std::to_string(log.writes.size()) + "\n";
    // Log times count in the log's own units, not in chip samples, so they need this conversion
    // and not LogClock.
    const auto seconds = [&log](std::uint64_t time) {
        return static_cast<double>(time) / static_cast<double>(log.unitsPerSecond);
    };
    // With 700 units a second, a loop from unit 1,400 to an end at 7,000 prints as "from 2.000 s,
    // 8.000 s long".
    out += "loop: " +
           (log.loopWrite ? "from " + decimals3(seconds(log.loopTime)) + " s, " +
                                decimals3(seconds(log.endTime - log.loopTime)) + " s long"
                          : std::string("none")) +
           "\n";
    // Taken from the timeline, so it depends on the loops and the end asked for, while the loop
    // and the count of writes above describe the log as read.
    out += "length_seconds: " + decimals3(LogClock{log.chipClockHz}.secondsOf(summary.endSample)) + "\n";
    out += "moved_writes: " + std::to_string(summary.moved) + " of " + std::to_string(summary.writes) + "\n";
    out += "largest_move_samples: " + std::to_string(summary.largestShift) + "\n";
    return out;
}

int playLog(const PlayOptions& options, const std::string& source, logs::LogKind kind, logs::Bytes bytes) {
    logs::RegisterLog log;
    const std::optional<logs::LogFault> fault =
        logs::readLog(kind, bytes, options.imfRateHz.value_or(logs::imfDefaultRateHz), log);
    if (fault) {
        // The verdict goes to standard output for --info, and the reason to standard error in
        // either case.
        if (options.info) std::fputs("accepted: no\n", stdout);
        return fail(source, "refused: " + logs::describeFault(*fault));
    }
    const LogClock clock{log.chipClockHz};
    // Once through by default, where the album plays its tunes twice.
    const logs::LogTimeline timeline(log, options.loops.value_or(1), givenEnd(options, clock));
    const std::uint64_t end = timeline.summary().endSample;
    if (options.info)
        std::fputs(formatLogFacts(log, timeline.summary(), options.imfRateHz.has_value()).c_str(), stdout);

    cli::OutputSet outputs;
    outputs.addInput(options.file);
    cli::OutputFile* logFile = options.oplLogPath.empty() ? nullptr : &outputs.open(options.oplLogPath);
    // In samples of the log's chip, as the end is; the same pair serves the sound files and the
    // encoded mix, so both fade alike.
    const auto fade = fadeBefore(end, options.fadeSeconds.value_or(0), clock.clockHz);
    audio::SoundFileOptions sound = soundFileOptions(options, {.title = log.tag.title,
                                                               .game = log.tag.game,
                                                               .system = log.tag.system,
                                                               .author = log.tag.author,
                                                               .date = log.tag.date,
                                                               .creator = "retrace-play",
                                                               .notes = log.tag.notes});
    sound.endChipSample = end;
    sound.chipClockHz = clock.clockHz;
    std::unique_ptr<audio::SoundFiles> files;
    if (sound.any()) {
        // A length the formats cannot take is handed to the set, so it is reported below together
        // with any trouble in opening files.
        if (std::string problem = audio::soundLengthProblemAtSample(sound, end); !problem.empty()) {
            outputs.refuse(problem);
        } else {
            files = std::make_unique<audio::SoundFiles>(sound, outputs);
            if (fade) files->setFade(fade->first, fade->second);
            files->showSampleProgress(end);
        }
    }
    cli::OutputFile* rollFile = options.rollPath.empty() ? nullptr : &outputs.open(options.rollPath);
    // Made before the check below, so that its files are opened in time to be covered by it.
    EncodedOutputs encoded(options, outputs);
    if (!outputs.ready()) {
        std::fprintf(stderr, "retrace-play: %s\n", outputs.problem().c_str());
        return outputs.problemStatus();
    }
    std::unique_ptr<common::OplLog> oplLog;
    if (logFile) oplLog = std::make_unique<common::OplLog>(*logFile, show::retracesPerPlayerTick);
    std::unique_ptr<RollOutput> roll;
    // Ticks count from 0, so an end in tick 99 makes 100 of them.
    if (rollFile) roll = std::make_unique<RollOutput>(options, clock.tickOfSample(end) + 1, clock.clockHz, *rollFile);
    // The roll is told at the start of each tick which notes have fallen silent.
    std::uint64_t unheardTick = 0;
    // Tells the roll of each tick once and in order, also those without writes: after a write in
    // tick 4, one in tick 7 first begins 5, 6 and 7. Needs a roll, so both calls sit behind a
    // check for one.
    const auto hearUntil = [&](std::uint64_t tick) {
        for (; unheardTick <= tick; ++unheardTick)
            roll->tickBegins(unheardTick, clock.sampleAtRetrace(unheardTick * show::retracesPerPlayerTick));
    };

    timeline.play([&](std::uint64_t sample, std::uint8_t reg, std::uint8_t value) {
        if (files) {
            // Same order as in renderLogMix(): sound up to the sample first, then the write.
            files->renderToSample(sample);
            files->writeAt(sample, reg, value);
        }
        if (oplLog) oplLog->onRegisterWrite({clock.retraceOfSample(sample), 0, reg, value});
        if (roll) {
            const std::uint64_t tick = clock.tickOfSample(sample);
            // The tick must have begun before the roll gets a write that falls in it.
            hearUntil(tick);
            roll->write(sample, tick, reg, value);
        }
    });
    if (files) files->finishAtSample(end);
    if (roll) {
        // Begins the ticks left after the last write, so the roll runs on to the end before it is
        // finished.
        hearUntil(clock.tickOfSample(end));
        roll->finish();
    }
    // Does nothing if neither file was asked for; otherwise the lambda runs twice. The frame count
    // is the end converted from the log's chip clock to the album's rate.
    encoded.make([&](const MixSink& sink) { renderLogMix(timeline, clock.clockHz, fade, sink); },
                 audio::samplesAtRate(end, albumRateHz, clock.clockHz), logTags(log.tag),
                 log.tag.title.empty() ? std::string("the log") : log.tag.title);
    // Comes after everything that writes to the files, the encoded ones included.
    const std::vector<std::string> failures = outputs.finish(true);
    for (const std::string& failure : failures) std::fprintf(stderr, "retrace-play: %s\n", failure.c_str());
    // A run with neither facts nor outputs asked for would otherwise end without a word.
    if (failures.empty() && !options.info && options.outputs.empty()) {
        std::printf("%s: played %llu writes of %s, %.3f seconds\n", source.c_str(),
                    static_cast<unsigned long long>(timeline.summary().writes), log.format.c_str(),
                    clock.secondsOf(end));
    }
    return failures.empty() ? 0 : 1;
}

}   // namespace play

// What retrace-play makes of a tune's register writes besides a log: its sound as WAV files
// (mix and stems), a VGM log and a piano roll. Ticks are placed where the show plays them:
// tick k on retrace 2k, the start's writes on retrace 0.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "audio/SoundFiles.hpp"
#include "common/RegisterObserver.hpp"
#include "music/Player.hpp"
#include "play/PlayOptions.hpp"
#include "play/RollOutput.hpp"

namespace play {

// The first line of a module's description, if it has one: the tune's title.
std::string moduleTitle(const music::RadModule& module);

// The sound files that the options ask for, tagged with `tag`.
audio::SoundFileOptions soundFileOptions(const PlayOptions& options, const audio::Gd3Tag& tag);
// The retrace on which the sound of `ticks` ticks ends: where the tick after the last would come.
std::uint64_t endRetrace(std::uint64_t ticks);
// The chip samples over which the sound of `ticks` ticks fades out in its last `fadeSeconds`.
std::optional<std::pair<std::uint64_t, std::uint64_t>> fadeSamples(std::uint64_t ticks, double fadeSeconds);
// The chip samples over which a sound that ends at chip sample `end` fades out in its last `fadeSeconds`.
// (of a chip run at `clockHz`).
std::optional<std::pair<std::uint64_t, std::uint64_t>> fadeBefore(std::uint64_t end, double fadeSeconds,
                                                                  std::uint64_t clockHz = audio::chipMasterClockHz);

class TuneSound final : public common::RegisterObserver {
public:
    // For a run of `ticks` ticks; `title` names the tune in the VGM's tag. Opens the files among
    // `outputs`, or refuses the run there (outputs.ready()).
    TuneSound(const PlayOptions& options, const std::string& title, std::uint64_t ticks, cli::OutputSet& outputs);
    bool wanted() const { return files_ != nullptr || roll_ != nullptr; }

    void onRegisterWrite(const common::RegisterWrite& write) override;
    void onRetrace(std::uint64_t retrace) override;
    void onEnd(std::uint64_t retraces) override;
    // After each tick: marks the pattern line the tick played, if it played one.
    void afterTick(std::uint64_t tick, const music::TickReport& report);

private:
    std::unique_ptr<audio::SoundFiles> files_;
    std::unique_ptr<RollOutput> roll_;
    audio::WriteClock rollClock_;   // places the writes for the roll's chip as the sound places them
    bool patternStarts_ = true;     // the next line played is the first of a pattern
};

}   // namespace play

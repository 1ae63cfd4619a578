/*
 * Plays a module on a machine of its own and passes the mix to a sink as it is made. The listener
 * hands register writes to a SoundTrack, renders up to each retrace as it comes, and finishes the
 * track when the machine ends its run.
 */
#include "play/TuneMix.hpp"

#include "audio/SoundTrack.hpp"
#include "play/TuneRun.hpp"
#include "play/TuneSound.hpp"

namespace play {

namespace {

class MixListener final : public common::RegisterObserver {
public:
    MixListener(std::uint32_t rateHz, std::uint64_t ticks, const MixSink& sink)
        : track_(rateHz, false),
          endRetrace_(endRetrace(ticks)),
          sink_([&sink](int, std::span<const std::int16_t> samples) { sink(samples); }) {}

    audio::SoundTrack& track() { return track_; }
    void onRegisterWrite(const common::RegisterWrite& write) override {
        track_.write(write.retrace, write.indexInRetrace, write.reg, write.value);
    }
    void onRetrace(std::uint64_t retrace) override { track_.renderTo(retrace, sink_); }
    // Ends at the retrace worked out from the tick count, not at the one reported.
    void onEnd(std::uint64_t) override { track_.finish(endRetrace_, sink_); }

private:
    audio::SoundTrack track_;
    std::uint64_t endRetrace_;
    audio::PcmSink sink_;
};

}   // namespace

void renderMix(music::RadModule module, std::uint64_t ticks, double fadeSeconds, std::uint32_t rateHz,
               const MixSink& sink) {
    MixListener listener(rateHz, ticks, sink);
    // Set before play starts, since samples leave as they are rendered.
    if (const auto fade = fadeSamples(ticks, fadeSeconds)) listener.track().setFade(fade->first, fade->second);
    PlayMachine machine;
    machine.attach(listener);
    playTune(module, ticks, machine);
    // Without this onEnd does not run and the track is left unfinished.
    machine.endRun();
}

}   // namespace play

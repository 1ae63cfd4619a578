// The show's sound on the host's audio device, through SDL. The show's thread renders each
// retrace's samples along the same timeline as the recorder and hands them to the device's
// callback through a lock-free ring; the show's clock stays the retrace clock. The device's
// crystal is not the show's: RateSteering follows its rate from the callbacks' instants.
#pragma once

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "audio/RateSteering.hpp"
#include "audio/SoundTrack.hpp"
#include "audio/SpscRing.hpp"
#include "common/RegisterObserver.hpp"

namespace audio {

struct LiveAudioStats {
    std::uint32_t rateHz = 0;
    int deviceFrames = 0;
    std::uint32_t underruns = 0;        // callbacks that found the ring short once playing
    std::uint64_t droppedSamples = 0;   // rendered but thrown away after a burst of late retraces
    double targetMs = 0;
    double fillMs = 0;          // the ring's smoothed level at the end
    double correctionPpm = 0;   // the rate correction in effect at the end
    double meanLatencyMs = 0;   // from a write to its device buffer playing out
    double maxLatencyMs = 0;
};

class LiveAudio final : public common::RegisterObserver {
public:
    // Opens the default output device; on failure returns nothing and says why in `error`.
    static std::unique_ptr<LiveAudio> open(std::string& error);
    ~LiveAudio();
    LiveAudio(const LiveAudio&) = delete;
    LiveAudio& operator=(const LiveAudio&) = delete;

    void onRegisterWrite(const common::RegisterWrite& write) override;
    void onRetrace(std::uint64_t retrace) override;
    // Renders the rest and lets the device play it out before it closes.
    void onEnd(std::uint64_t retraces) override;

    LiveAudioStats stats() const;

private:
    using Clock = std::chrono::steady_clock;
    // A write's place in the ring and when the show made it, to reckon the latency.
    struct Marker {
        std::uint64_t ringIndex = 0;
        Clock::rep madeAt = 0;
    };
    // A callback's instant and the frames the device had asked for by then, to measure its rate.
    struct DeviceTick {
        Clock::rep at = 0;
        std::uint64_t requested = 0;
    };

    LiveAudio() = default;
    // Sets everything up for the format the device gave; the device is still paused.
    void start(SDL_AudioDeviceID device, const SDL_AudioSpec& obtained);
    static void SDLCALL callback(void* self, Uint8* stream, int bytes);
    void fill(std::span<std::int16_t> out);
    void push(std::span<const std::int16_t> samples);
    void steer();
    void close();

    SDL_AudioDeviceID device_ = 0;
    std::uint32_t rateHz_ = 0;
    int deviceFrames_ = 0;
    std::unique_ptr<SoundTrack> track_;
    std::unique_ptr<SampleRing> ring_;
    SpscRing<Marker> markers_{64};           // written by the show, read by the callback
    SpscRing<DeviceTick> deviceTicks_{64};   // written by the callback, read by the show

    // Producer side.
    std::uint64_t markedRetrace_ = ~0ull;
    std::uint64_t pendingMarkerSample_ = 0;
    Clock::rep pendingMarkerTime_ = 0;
    bool markerPending_ = false;
    std::unique_ptr<RateSteering> steering_;
    DeviceTick lastTick_;
    double appliedCorrection_ = 0;
    std::uint32_t underrunsSeen_ = 0;
    std::uint64_t dropped_ = 0;

    // Shared with the callback.
    std::atomic<std::size_t> sharedTarget_{0};
    std::atomic<std::uint32_t> underruns_{0};
    std::atomic<std::uint64_t> latencyCount_{0};
    std::atomic<std::uint64_t> latencySumMicros_{0};
    std::atomic<std::uint64_t> latencyMaxMicros_{0};
    std::atomic<bool> draining_{false};   // the run is over: play what is left, target or not
    std::atomic<bool> playing_{false};    // written by the callback only

    // Callback side.
    std::uint64_t requested_ = 0;   // frames the device has asked for, played or not
};

}   // namespace audio

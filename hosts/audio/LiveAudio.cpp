#include "audio/LiveAudio.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <thread>

namespace audio {

namespace {

// A device buffer of 10 ms: whole milliseconds keep drivers that sleep per buffer on time.
constexpr int deviceBuffersPerSecond = 100;
constexpr double burstExcessSeconds = 0.060;   // a backlog beyond the target is dropped, not played late
constexpr double ringSeconds = 0.5;
constexpr auto drainTimeout = std::chrono::seconds(1);

}   // namespace

std::unique_ptr<LiveAudio> LiveAudio::open(std::string& error) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = SDL_GetError();
        return nullptr;
    }
    std::unique_ptr<LiveAudio> live(new LiveAudio());
    SDL_AudioSpec wanted{};
    wanted.freq = static_cast<int>(defaultOutputRateHz);
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 1;
    wanted.samples = static_cast<Uint16>(defaultOutputRateHz / deviceBuffersPerSecond);
    wanted.callback = &LiveAudio::callback;
    wanted.userdata = live.get();
    SDL_AudioSpec obtained{};
    // Mono, as the card is; SDL spreads it over the device's speakers. The rate is the device's
    // own, so that the resampling is ours.
    const SDL_AudioDeviceID device =
        SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (device == 0) {
        error = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    live->start(device, obtained);
    return live;
}

void LiveAudio::start(SDL_AudioDeviceID device, const SDL_AudioSpec& obtained) {
    device_ = device;
    rateHz_ = static_cast<std::uint32_t>(obtained.freq);
    deviceFrames_ = obtained.samples;
    track_ = std::make_unique<SoundTrack>(rateHz_, false);
    ring_ = std::make_unique<SampleRing>(static_cast<std::size_t>(ringSeconds * rateHz_));
    steering_ = std::make_unique<RateSteering>(rateHz_, deviceFrames_);
    sharedTarget_.store(steering_->target() + static_cast<std::size_t>(deviceFrames_));
    SDL_PauseAudioDevice(device_, 0);
}

LiveAudio::~LiveAudio() { close(); }

void LiveAudio::close() {
    if (device_ == 0) return;
    SDL_CloseAudioDevice(device_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    device_ = 0;
}

void SDLCALL LiveAudio::callback(void* self, Uint8* stream, int bytes) {
    auto* live = static_cast<LiveAudio*>(self);
    live->fill(
        std::span(reinterpret_cast<std::int16_t*>(stream), static_cast<std::size_t>(bytes) / sizeof(std::int16_t)));
}

// On the device's thread: no locks, no allocation, nothing that can wait for the show.
void LiveAudio::fill(std::span<std::int16_t> out) {
    requested_ += out.size();
    std::size_t got = 0;
    // Start (and start again after running dry) only with the target in hand, so one late
    // retrace costs one gap, not a stutter.
    bool playing = playing_.load(std::memory_order_relaxed);
    if (!playing) {
        playing = draining_.load(std::memory_order_acquire) ||
                  ring_->available() >= sharedTarget_.load(std::memory_order_relaxed);
    }
    const std::uint64_t firstIndex = ring_->read();
    if (playing) {
        got = ring_->pop(out);
        if (got < out.size() && !draining_.load(std::memory_order_acquire)) {
            playing = false;
            underruns_.fetch_add(1, std::memory_order_relaxed);
        }
    }
    playing_.store(playing, std::memory_order_relaxed);
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(got), out.end(), std::int16_t{0});

    // A write's sample leaves with this buffer once it has been taken; it is heard when the
    // buffer before it has played out.
    const auto now = Clock::now().time_since_epoch().count();
    const DeviceTick tick{now, requested_};
    deviceTicks_.push(std::span(&tick, 1));   // a full ring (the show stalled) loses nothing that matters
    while (const Marker* marker = markers_.front()) {
        if (marker->ringIndex >= firstIndex + got) break;
        const double offsetSeconds =
            static_cast<double>(marker->ringIndex - std::min(marker->ringIndex, firstIndex) + deviceFrames_) / rateHz_;
        const double waitedSeconds = std::chrono::duration<double>(Clock::duration(now - marker->madeAt)).count();
        const auto micros = static_cast<std::uint64_t>((waitedSeconds + offsetSeconds) * 1e6);
        latencyCount_.fetch_add(1, std::memory_order_relaxed);
        latencySumMicros_.fetch_add(micros, std::memory_order_relaxed);
        if (micros > latencyMaxMicros_.load(std::memory_order_relaxed))
            latencyMaxMicros_.store(micros, std::memory_order_relaxed);
        markers_.dropFront();
    }
}

void LiveAudio::onRegisterWrite(const common::RegisterWrite& write) {
    const std::uint64_t sample = track_->write(write.retrace, write.indexInRetrace, write.reg, write.value);
    // The first write of each retrace stands for all of them in the latency figures.
    if (write.retrace != markedRetrace_) {
        markedRetrace_ = write.retrace;
        markerPending_ = true;
        pendingMarkerSample_ = sample;
        pendingMarkerTime_ = Clock::now().time_since_epoch().count();
    }
}

void LiveAudio::push(std::span<const std::int16_t> samples) {
    if (ring_->available() > steering_->target() + static_cast<std::size_t>(burstExcessSeconds * rateHz_)) {
        dropped_ += samples.size();
        return;
    }
    dropped_ += samples.size() - ring_->push(samples);
}

void LiveAudio::onRetrace(std::uint64_t retrace) {
    const std::uint64_t ringIndexBefore = ring_->written();
    const std::uint64_t chipBefore = track_->position();
    track_->renderTo(retrace, [this](int, std::span<const std::int16_t> samples) { push(samples); });
    if (markerPending_ && pendingMarkerSample_ < track_->position()) {
        const std::uint64_t offset =
            samplesAtRate(pendingMarkerSample_ - std::min(pendingMarkerSample_, chipBefore), rateHz_);
        const Marker marker{ringIndexBefore + offset, pendingMarkerTime_};
        markers_.push(std::span(&marker, 1));
        markerPending_ = false;
    }
    steer();
}

// Holds the ring near its target by bending the resampling rate, and widens the target when
// the device ran dry.
void LiveAudio::steer() {
    const std::uint32_t underruns = underruns_.load(std::memory_order_relaxed);
    if (underruns != underrunsSeen_) {
        underrunsSeen_ = underruns;
        steering_->widenTarget();
        sharedTarget_.store(steering_->target() + static_cast<std::size_t>(deviceFrames_), std::memory_order_relaxed);
    }
    // The callbacks' own instants and counts: exact to the callback's timing jitter.
    DeviceTick tick;
    bool fresh = false;
    while (deviceTicks_.pop(std::span(&tick, 1)) == 1) fresh = true;
    if (fresh) lastTick_ = tick;
    const auto sinceCallback = Clock::now() - Clock::time_point(Clock::duration(lastTick_.at));
    if (fresh) steering_->deviceTick({Clock::duration(tick.at), tick.requested});
    const double correction = steering_->step(ring_->available(), sinceCallback);
    if (correction != appliedCorrection_) {
        appliedCorrection_ = correction;
        track_->setRateCorrection(correction);
    }
}

void LiveAudio::onEnd(std::uint64_t retraces) {
    track_->finish(retraces, [this](int, std::span<const std::int16_t> samples) { push(samples); });
    // The closing sound plays out before the device goes; a device that stopped taking samples
    // does not hold the exit up for long.
    draining_.store(true, std::memory_order_release);
    const auto deadline = Clock::now() + drainTimeout;
    while (ring_->available() > 0 && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (std::getenv("RETRACE_AUDIO_STATS")) {
        const LiveAudioStats s = stats();
        std::fprintf(stderr,
                     "retrace: audio %u Hz, %d-frame buffers, target %.1f ms, %u underruns, %llu samples dropped, "
                     "ring %.1f ms, rate correction %.0f ppm, latency mean %.1f ms, max %.1f ms\n",
                     s.rateHz, s.deviceFrames, s.targetMs, s.underruns,
                     static_cast<unsigned long long>(s.droppedSamples), s.fillMs, s.correctionPpm, s.meanLatencyMs,
                     s.maxLatencyMs);
    }
    close();
}

LiveAudioStats LiveAudio::stats() const {
    LiveAudioStats s;
    s.rateHz = rateHz_;
    s.deviceFrames = deviceFrames_;
    s.underruns = underruns_.load();
    s.droppedSamples = dropped_;
    s.targetMs = 1000.0 * static_cast<double>(steering_->target()) / rateHz_;
    s.correctionPpm = steering_->correction() * 1e6;
    s.fillMs = 1000.0 * steering_->filteredFill() / rateHz_;
    const std::uint64_t count = latencyCount_.load();
    if (count > 0) s.meanLatencyMs = static_cast<double>(latencySumMicros_.load()) / count / 1000.0;
    s.maxLatencyMs = static_cast<double>(latencyMaxMicros_.load()) / 1000.0;
    return s;
}

}   // namespace audio

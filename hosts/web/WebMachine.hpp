// The show on a web page: the page decides when retraces come (from its audio clock), draws the
// screen and plays the sound; this machine holds the keyboard (common::Keyboard) and hands each
// retrace's sound to the page.
// Plain C++: the binding to the browser lives in Bindings.cpp.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "audio/SoundTrack.hpp"
#include "common/HostMachine.hpp"
#include "common/Keyboard.hpp"

namespace web {

// Called when the show waits for retrace `next`: the screen holds what that retrace shows.
// Returns how many retraces may pass (at least one) before the page is asked again.
using FrameWait = std::function<std::uint32_t(std::uint64_t next)>;

class WebMachine final : public common::HostMachine {
public:
    explicit WebMachine(FrameWait wait) : HostMachine(nullptr), wait_(std::move(wait)) {}

    void waitRetrace() override;

    // The page's key events, between retraces.
    common::Keyboard& keyboard() { return keyboard_; }

private:
    FrameWait wait_;
    std::uint32_t budget_ = 0;
    common::Keyboard keyboard_{*this};
};

// The run's sound at one rate, kept until the page takes it.
class SoundQueue final : public common::RegisterObserver {
public:
    explicit SoundQueue(std::uint32_t rateHz) : track_(rateHz, false) {}

    void onRegisterWrite(const common::RegisterWrite& write) override {
        track_.write(write.retrace, write.indexInRetrace, write.reg, write.value);
    }
    void onRetrace(std::uint64_t retrace) override { track_.renderTo(retrace, sink()); }
    void onEnd(std::uint64_t retraces) override { track_.finish(retraces, sink()); }

    std::vector<std::int16_t>& samples() { return samples_; }

private:
    audio::PcmSink sink() {
        return
            [this](int, std::span<const std::int16_t> pcm) { samples_.insert(samples_.end(), pcm.begin(), pcm.end()); };
    }

    audio::SoundTrack track_;
    std::vector<std::int16_t> samples_;
};

// The visible screen through the DAC as RGBA bytes, 320 x 200, opaque: what the canvas shows.
void screenToRgba(const platform::FrameBuffer& screen, const common::Dac& dac, std::uint8_t* rgba);

}   // namespace web

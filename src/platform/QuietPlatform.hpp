// A machine that does nothing but hold display memory: for running the core where only its own state
// matters (the tune compiler's play-through, the benchmarks). Users that need retraces or keys to mean
// something derive from it.
#pragma once

#include "platform/Platform.hpp"

namespace platform {

class QuietPlatform : public Platform {
public:
    void setVideoMode(std::uint8_t) override { screen_ = {}; }
    void writeDac(std::uint8_t, const Rgb6*, std::size_t) override {}
    void waitRetrace() override {}
    FrameBuffer& frameBuffer() override { return screen_; }
    bool keystrokeWaiting() override { return false; }
    Keystroke takeKeystroke() override { return {}; }
    std::uint8_t readKeyboardPort() override { return 0; }
    void disableInterrupts() override {}
    void enableInterrupts() override {}
    void initFpu() override {}
    void dosPrint(const char*) override {}
    void dosTerminate(std::uint8_t) override {}
    void oplWriteAddress(std::uint16_t, std::uint8_t) override {}
    std::uint8_t oplReadStatus(std::uint16_t) override { return 0; }
    void oplWriteData(std::uint16_t, std::uint8_t) override {}

private:
    FrameBuffer screen_;
};

}   // namespace platform

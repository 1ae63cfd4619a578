// The test host: an in-process machine that records every call with the retrace it came in,
// plays scripted keys, and can end a run after a chosen number of retraces.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/Platform.hpp"

namespace fake {

struct OplWrite {
    int frame;
    std::uint8_t reg;
    std::uint8_t value;
    friend bool operator==(const OplWrite&, const OplWrite&) = default;
};

struct DacWrite {
    int frame;
    std::uint8_t first;
    std::vector<platform::Rgb6> colours;
};

// One entry per platform call, in call order, for tests of ordering across subsystems.
enum class Call { videoMode, dac, retrace, oplWrite, keyTaken, interruptsOff, interruptsOn, fpuInit, print, terminate };

struct CallRecord {
    Call call;
    int frame;
    int detail;   // mode, first DAC entry, register, scan code, exit code ... as fits the call
};

class FakePlatform final : public platform::Platform {
public:
    // Thrown from waitRetrace when the frame limit is reached, to end a run from outside.
    struct Stop {};

    // Ends the run at the start of retrace `frames` + 1: the show sees exactly `frames` retraces.
    void stopAfter(int frames) { frameLimit_ = frames; }
    // Queues a keystroke that becomes visible after the given retrace (0: before the first).
    void queueKey(int afterRetrace, platform::Keystroke key) { scriptedKeys_.insert({afterRetrace, key}); }
    // From the given retrace on, the keyboard port reads `value`.
    void setPortFrom(int afterRetrace, std::uint8_t value) { portChanges_[afterRetrace] = value; }
    // Called at every retrace, after the counter has moved on (frame() is the new count).
    std::function<void(FakePlatform&)> onRetrace;

    void setVideoMode(std::uint8_t mode) override;
    void writeDac(std::uint8_t first, const platform::Rgb6* colours, std::size_t count) override;
    void waitRetrace() override;
    platform::FrameBuffer& frameBuffer() override { return screen_; }
    bool keystrokeWaiting() override;
    platform::Keystroke takeKeystroke() override;
    std::uint8_t readKeyboardPort() override { return port_; }
    void disableInterrupts() override;
    void enableInterrupts() override;
    void initFpu() override;
    void dosPrint(const char* dollarTerminated) override;
    void dosTerminate(std::uint8_t exitCode) override;
    void oplWriteAddress(std::uint16_t port, std::uint8_t reg) override;
    std::uint8_t oplReadStatus(std::uint16_t port) override;
    void oplWriteData(std::uint16_t port, std::uint8_t value) override;

    // What the machine holds and has seen.
    int frame() const { return frame_; }
    const platform::FrameBuffer& screen() const { return screen_; }
    platform::FrameBuffer& screen() { return screen_; }
    const platform::Rgb6& dac(int entry) const { return dac_[entry]; }
    std::uint8_t videoMode() const { return videoMode_; }
    bool interruptsEnabled() const { return interruptsEnabled_; }
    const std::vector<OplWrite>& oplWrites() const { return oplWrites_; }
    const std::vector<DacWrite>& dacWrites() const { return dacWrites_; }
    const std::vector<CallRecord>& calls() const { return calls_; }
    // Port-level trace of the chip: 'A' address write, 'S' status read, 'D' data write.
    const std::string& oplPortTrace() const { return oplPortTrace_; }
    const std::string& printed() const { return printed_; }
    bool terminated() const { return terminated_; }
    int exitCode() const { return exitCode_; }

    void clearLogs();

private:
    void record(Call call, int detail) { calls_.push_back({call, frame_, detail}); }

    platform::FrameBuffer screen_;
    platform::Rgb6 dac_[platform::dacEntries] = {};
    std::uint8_t videoMode_ = platform::videoModeText;
    bool interruptsEnabled_ = true;
    int frame_ = 0;
    int frameLimit_ = -1;
    std::multimap<int, platform::Keystroke> scriptedKeys_;
    std::vector<platform::Keystroke> keyQueue_;
    std::map<int, std::uint8_t> portChanges_;
    std::uint8_t port_ = 0;
    std::uint8_t oplAddress_ = 0;
    std::vector<OplWrite> oplWrites_;
    std::vector<DacWrite> dacWrites_;
    std::vector<CallRecord> calls_;
    std::string oplPortTrace_;
    std::string printed_;
    bool terminated_ = false;
    int exitCode_ = -1;
};

}  // namespace fake

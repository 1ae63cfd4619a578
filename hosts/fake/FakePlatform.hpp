// The test host: the machine the real hosts run on, plus a record of every call with the retrace
// it came in, scripted keys and port values, and a run that can end after a chosen number of
// retraces. Display memory, the DAC, the keystroke queue, the sign-off and the chip's register
// writes are the host machine's own, so tests see what users see.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/HostMachine.hpp"

namespace fake {

struct OplWrite {
    int frame;
    std::uint8_t reg;
    std::uint8_t value;
    friend bool operator==(const OplWrite&, const OplWrite&) = default;
};

// The colours as the show handed them over; the DAC keeps six bits of each.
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

class FakePlatform final : public common::HostMachine {
public:
    FakePlatform();
    FakePlatform(const FakePlatform&) = delete;
    FakePlatform& operator=(const FakePlatform&) = delete;

    // Ends the run at the start of retrace `frames` + 1 (throwing Stop): the show sees exactly `frames` retraces.
    void stopAfter(int frames) { frameLimit_ = frames; }
    // A keystroke that reaches the BIOS queue at the given retrace (0: before the first). As on
    // the real machine, a key that finds the queue full is lost.
    void queueKey(int atRetrace, platform::Keystroke key);
    // From the given retrace on, the keyboard port reads `value`.
    void setPortFrom(int atRetrace, std::uint8_t value);
    // Called at every retrace, after the counter has moved on (frame() is the new count).
    std::function<void(FakePlatform&)> onRetrace;

    void setVideoMode(std::uint8_t mode) override;
    void writeDac(std::uint8_t first, const platform::Rgb6* colours, std::size_t count) override;
    void waitRetrace() override;
    platform::Keystroke takeKeystroke() override;
    void disableInterrupts() override;
    void enableInterrupts() override;
    void initFpu() override;
    void dosPrint(const char* dollarTerminated) override;
    void dosTerminate(std::uint8_t exitCode) override;
    void oplWriteAddress(std::uint16_t port, std::uint8_t reg) override;
    std::uint8_t oplReadStatus(std::uint16_t port) override;
    void oplWriteData(std::uint16_t port, std::uint8_t value) override;

    // What the machine holds and has seen.
    int frame() const { return static_cast<int>(retraces()); }
    using HostMachine::screen;
    platform::FrameBuffer& screen() { return frameBuffer(); }
    const platform::Rgb6& dac(int entry) const { return HostMachine::dac()[entry]; }
    bool interruptsEnabled() const { return interruptsEnabled_; }
    const std::vector<OplWrite>& oplWrites() const { return oplWrites_; }
    const std::vector<DacWrite>& dacWrites() const { return dacWrites_; }
    const std::vector<CallRecord>& calls() const { return calls_; }
    // Port-level trace of the chip: 'A' address write, 'S' status read, 'D' data write.
    const std::string& oplPortTrace() const { return oplPortTrace_; }
    int exitCode() const { return exitCode_; }

    void clearLogs();

private:
    // Takes the chip's writes from the machine as any listener does.
    class WriteLog final : public common::RegisterObserver {
    public:
        explicit WriteLog(FakePlatform& owner) : owner_(owner) {}
        void onRegisterWrite(const common::RegisterWrite& write) override;

    private:
        FakePlatform& owner_;
    };

    void record(Call call, int detail) { calls_.push_back({call, frame(), detail}); }
    void playScript();

    WriteLog writeLog_{*this};
    bool interruptsEnabled_ = true;
    int frameLimit_ = -1;
    std::multimap<int, platform::Keystroke> scriptedKeys_;
    std::map<int, std::uint8_t> portChanges_;
    std::vector<OplWrite> oplWrites_;
    std::vector<DacWrite> dacWrites_;
    std::vector<CallRecord> calls_;
    std::string oplPortTrace_;
    int exitCode_ = -1;
};

}   // namespace fake

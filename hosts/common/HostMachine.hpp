// The machine the show runs on in a real host process: display memory, the DAC, the BIOS
// keystroke queue, the keyboard controller's data port and the OPL2 ports. It holds what the
// hardware would hold and nothing of the show. The window host and the recorder derive from it
// and decide what a retrace means (present and sleep; capture and move on).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "common/RegisterObserver.hpp"
#include "platform/Platform.hpp"

namespace common {

// The BIOS ring of 16 words holds 15 keystrokes; keys beyond that are lost.
constexpr int keystrokeQueueCapacity = 15;

using Dac = platform::Rgb6[platform::dacEntries];
constexpr std::uint8_t dacComponentMask = 0x3F;   // the DAC keeps the low six bits of each write

class HostMachine : public platform::Platform {
public:
    // Thrown from waitRetrace by a host that ends the run; the core unwinds to its caller.
    struct Stop {};

    // The sign-off goes to `console`, with DOS line ends turned into the host's.
    explicit HostMachine(std::FILE* console = stdout) : console_(console) {}

    void setVideoMode(std::uint8_t mode) override;
    void writeDac(std::uint8_t first, const platform::Rgb6* colours, std::size_t count) override;
    // Counts the retrace and tells the observers. Hosts override it and call advanceRetrace.
    void waitRetrace() override { advanceRetrace(); }
    platform::FrameBuffer& frameBuffer() override { return screen_; }

    bool keystrokeWaiting() override { return keyCount_ > 0; }
    platform::Keystroke takeKeystroke() override;
    std::uint8_t readKeyboardPort() override { return keyboardPort_; }

    // The show runs with interrupts off; a host process has nothing for the flag to guard.
    void disableInterrupts() override {}
    void enableInterrupts() override {}
    // The hosted compiler already gives round-to-nearest-even with exceptions masked.
    void initFpu() override {}

    void dosPrint(const char* dollarTerminated) override;
    // Records the request; the show then returns to its caller, and the host sets the status.
    void dosTerminate(std::uint8_t exitCode) override;

    void oplWriteAddress(std::uint16_t port, std::uint8_t reg) override;
    std::uint8_t oplReadStatus(std::uint16_t port) override;
    void oplWriteData(std::uint16_t port, std::uint8_t value) override;

    // Host side: key input, listeners, and what the machine holds.
    bool pushKeystroke(platform::Keystroke key);   // false when the queue is full and the key is lost
    void setKeyboardPort(std::uint8_t value) { keyboardPort_ = value; }
    void attach(RegisterObserver& observer) { observers_.push_back(&observer); }
    // Tells every observer the run is over; call once, after the show has returned.
    void endRun();

    std::uint64_t retraces() const { return retraces_; }
    const platform::FrameBuffer& screen() const { return screen_; }
    const Dac& dac() const { return dac_; }
    std::uint8_t videoMode() const { return videoMode_; }
    const std::string& printed() const { return printed_; }
    bool terminated() const { return terminated_; }

protected:
    // Only a host's own machine is ever created or destroyed, never one through this base.
    ~HostMachine() = default;
    void advanceRetrace();

private:
    std::FILE* console_;
    platform::FrameBuffer screen_;
    Dac dac_ = {};
    std::uint8_t videoMode_ = platform::videoModeText;

    platform::Keystroke keys_[keystrokeQueueCapacity] = {};
    int keyHead_ = 0;
    int keyCount_ = 0;
    std::uint8_t keyboardPort_ = 0;

    std::uint64_t retraces_ = 0;
    std::uint32_t writesThisRetrace_ = 0;
    std::uint8_t oplAddress_ = 0;
    std::vector<RegisterObserver*> observers_;

    std::string printed_;
    bool terminated_ = false;
};

}   // namespace common

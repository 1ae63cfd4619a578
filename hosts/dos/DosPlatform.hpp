// The core's platform on a real PC under DOS: VGA ports and BIOS mode sets, the BIOS keyboard
// service and port 60h, the 387, DOS output and exit, and the AdLib ports.
#pragma once

#include "dos/Machine.hpp"
#include "platform/Platform.hpp"

namespace dos {

class DosPlatform : public platform::Platform {
public:
    void setVideoMode(std::uint8_t mode) override;
    void writeDac(std::uint8_t first, const platform::Rgb6* colours, std::size_t count) override;
    void waitRetrace() override;
    platform::FrameBuffer& frameBuffer() override { return *atLinear<platform::FrameBuffer>(displayMemoryLinear); }

    bool keystrokeWaiting() override;
    platform::Keystroke takeKeystroke() override;
    std::uint8_t readKeyboardPort() override;

    // The show's interrupt flag. Protected mode runs with interrupts off throughout (it has no
    // handlers for them); the flag is the one each BIOS and DOS call runs with.
    void disableInterrupts() override { interruptsEnabled_ = false; }
    void enableInterrupts() override { interruptsEnabled_ = true; }
    void initFpu() override;

    void dosPrint(const char* dollarTerminated) override;
    void dosTerminate(std::uint8_t exitCode) override;

    void oplWriteAddress(std::uint16_t port, std::uint8_t reg) override { portOut(port, reg); }
    std::uint8_t oplReadStatus(std::uint16_t port) override { return portIn(port); }
    void oplWriteData(std::uint16_t port, std::uint8_t value) override { portOut(port, value); }

    // Runs `int number` in real mode with the show's interrupt flag.
    void callInterrupt(std::uint8_t number, RealModeCall& call);

private:
    bool interruptsEnabled_ = true;   // as DOS starts a program
};

}   // namespace dos

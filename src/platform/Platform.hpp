// The core's whole view of the machine: VGA, keyboard, DOS, processor and the OPL2 ports.
// Plain value types only; no core subsystem header and no host type may appear here.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

constexpr int screenWidth = 320;
constexpr int screenHeight = 200;
constexpr std::size_t visiblePixels = std::size_t{screenWidth} * screenHeight;   // 64000
constexpr std::size_t frameBufferWindow = 65536;                                 // display memory at A000h
constexpr int dacEntries = 256;

constexpr std::uint8_t videoModeGraphics = 0x13;   // 320 x 200, 256 colours
constexpr std::uint8_t videoModeText = 0x03;       // 80 x 25 colour text

// The 64 KiB display-memory window; mode 13h shows its first 64000 bytes.
struct FrameBuffer {
    std::uint8_t pixels[frameBufferWindow] = {};
};

// One palette colour as the DAC holds it: three 6-bit components.
struct Rgb6 {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    friend constexpr bool operator==(const Rgb6&, const Rgb6&) = default;
};

// A keystroke as the BIOS keyboard service returns it.
struct Keystroke {
    std::uint8_t ascii = 0;
    std::uint8_t scan = 0;
};

class Platform {
public:
    // VGA. A mode set clears all of display memory.
    virtual void setVideoMode(std::uint8_t mode) = 0;
    // Writes count colours from DAC entry first on; they take effect at once.
    virtual void writeDac(std::uint8_t first, const Rgb6* colours, std::size_t count) = 0;
    // Returns at the start of the next vertical retrace: the show's only clock.
    // A host may end the run here (a frame limit, a test that has seen enough) by not returning.
    virtual void waitRetrace() = 0;
    virtual FrameBuffer& frameBuffer() = 0;

    // BIOS keyboard service: is a keystroke waiting (without taking it), and take it.
    virtual bool keystrokeWaiting() = 0;
    virtual Keystroke takeKeystroke() = 0;
    // The keyboard controller's data port (60h): the last byte the keyboard sent.
    virtual std::uint8_t readKeyboardPort() = 0;

    // Processor and FPU.
    virtual void disableInterrupts() = 0;
    virtual void enableInterrupts() = 0;
    virtual void initFpu() = 0;

    // DOS: print a "$"-terminated string to standard output, then terminate the process.
    // On hosted builds terminate records the request and returns; the show then unwinds to its entry point.
    virtual void dosPrint(const char* dollarTerminated) = 0;
    virtual void dosTerminate(std::uint8_t exitCode) = 0;

    // OPL2 ports: the address (and status) port is `port`, the data port `port + 1`.
    virtual void oplWriteAddress(std::uint16_t port, std::uint8_t reg) = 0;
    virtual std::uint8_t oplReadStatus(std::uint16_t port) = 0;
    virtual void oplWriteData(std::uint16_t port, std::uint8_t value) = 0;

protected:
    ~Platform() = default;
};

}   // namespace platform

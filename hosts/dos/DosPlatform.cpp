/*
 * Drives the PC in two ways: retrace timing, palette and raw key bytes use I/O ports directly,
 * while mode sets, keystrokes, text and exit go through callInterrupt. That call stamps the show's
 * interrupt flag on the request, and the registers and CPU flags come back in the same
 * RealModeCall.
 */
#include "dos/DosPlatform.hpp"

namespace dos {

namespace {
constexpr std::uint16_t inputStatusPort = 0x3DA;
constexpr std::uint8_t verticalRetraceBit = 0x08;
constexpr std::uint16_t keyboardDataPort = 0x60;

constexpr std::uint32_t checkKeystroke = 0x0100;   // int 16h AH=01h: ZF clear when a key waits
constexpr std::uint32_t readKeystroke = 0x0000;    // int 16h AH=00h: AL character, AH scan code
constexpr std::uint32_t printString = 0x0900;      // int 21h AH=09h: DS:DX "$"-terminated
constexpr std::uint32_t terminate = 0x4C00;        // int 21h AH=4Ch: AL exit code

// Round to nearest even, every exception masked, 53-bit significands: the hosts' double arithmetic.
constexpr std::uint16_t fpuControlWord = 0x027F;
}   // namespace

void DosPlatform::callInterrupt(std::uint8_t number, RealModeCall& call) {
    call.number = number;
    call.interruptsEnabled = interruptsEnabled_ ? 1 : 0;
    callRealMode(&call);
}

void DosPlatform::setVideoMode(std::uint8_t mode) {
    RealModeCall call;
    call.eax = mode;   // AH=00h
    callInterrupt(videoInterrupt, call);
}

void DosPlatform::writeDac(std::uint8_t first, const platform::Rgb6* colours, std::size_t count) {
    // The index is set once; the DAC moves to the next colour after every third data byte, so the
    // red, green, blue order matters.
    portOut(dacWriteIndexPort, first);
    for (std::size_t i = 0; i < count; ++i) {
        portOut(dacDataPort, colours[i].red);
        portOut(dacDataPort, colours[i].green);
        portOut(dacDataPort, colours[i].blue);
    }
}

void DosPlatform::waitRetrace() {
    // Let a retrace in progress end first; otherwise two quick calls could both return within the
    // same one.
    while ((portIn(inputStatusPort) & verticalRetraceBit) != 0) {}
    while ((portIn(inputStatusPort) & verticalRetraceBit) == 0) {}
}

bool DosPlatform::keystrokeWaiting() {
    RealModeCall call;
    call.eax = checkKeystroke;
    callInterrupt(keyboardInterrupt, call);
    return (call.flags & zeroFlag) == 0;
}

platform::Keystroke DosPlatform::takeKeystroke() {
    RealModeCall call;
    call.eax = readKeystroke;
    // This service waits when no key is queued, so ask keystrokeWaiting first to avoid blocking.
    callInterrupt(keyboardInterrupt, call);
    return {static_cast<std::uint8_t>(call.eax), static_cast<std::uint8_t>(call.eax >> 8)};
}

std::uint8_t DosPlatform::readKeyboardPort() { return portIn(keyboardDataPort); }

// The control word must be loaded after fninit, which resets it.
void DosPlatform::initFpu() { asm volatile("fninit\n\tfldcw %0" : : "m"(fpuControlWord)); }

void DosPlatform::dosPrint(const char* dollarTerminated) {
    const RealPointer text = realPointer(dollarTerminated);
    RealModeCall call;
    call.eax = printString;
    call.ds = text.segment;
    call.edx = text.offset;
    callInterrupt(dosInterrupt, call);
}

void DosPlatform::dosTerminate(std::uint8_t exitCode) {
    RealModeCall call;
    // AH stays 4Ch and AL takes the code: 3 gives 4C03h.
    call.eax = terminate | exitCode;
    callInterrupt(dosInterrupt, call);
}

}   // namespace dos

// A processor exception in protected mode: the chip falls silent, the text mode comes back, one
// line says which fault it was, and the program returns to DOS. The stub calls dosFault on a
// fresh stack with nothing of the faulting state kept.
#include <array>

#include "dos/DosPlatform.hpp"
#include "music/Player.hpp"

namespace {

constexpr std::uint8_t faultExitCode = 3;

constexpr std::array<const char*, 20> faultNames = {"divide error",
                                                    "debug",
                                                    "NMI",
                                                    "breakpoint",
                                                    "overflow",
                                                    "bound range",
                                                    "invalid opcode",
                                                    "no coprocessor",
                                                    "double fault",
                                                    "coprocessor segment",
                                                    "invalid TSS",
                                                    "segment not present",
                                                    "stack fault",
                                                    "general protection",
                                                    "page fault",
                                                    "reserved",
                                                    "floating point",
                                                    "alignment check",
                                                    "machine check",
                                                    "SIMD"};

// "RETRACE stopped: processor fault 13 (general protection).\r\n$"
struct FaultLine {
    char text[96] = {};
    int length = 0;
    void append(const char* part) {
        while (*part != '\0' && length < static_cast<int>(sizeof text) - 1) text[length++] = *part++;
    }
    void appendNumber(unsigned value) {
        if (value >= 10) appendNumber(value / 10);
        const char digit[2] = {static_cast<char>('0' + value % 10), '\0'};
        append(digit);
    }
};

}   // namespace

extern "C" [[noreturn]] RETRACE_STACK_ARGUMENTS void dosFault(std::uint32_t vector) {
    dos::DosPlatform machine;
    for (int channel = 0; channel < oplregs::channelCount; ++channel) {   // every key off: silence at once
        music::oplWrite(machine, static_cast<std::uint8_t>(oplregs::keyBlockBase + channel), 0);
    }
    machine.setVideoMode(platform::videoModeText);
    FaultLine line;
    line.append("RETRACE stopped: processor fault ");
    line.appendNumber(vector);
    line.append(" (");
    line.append(vector < faultNames.size() ? faultNames[vector] : "reserved");
    line.append(").\r\n$");
    machine.dosPrint(line.text);
    machine.dosTerminate(faultExitCode);
    for (;;) {}
}

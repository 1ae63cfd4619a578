// The PC as the DOS host reaches it: port I/O, the real-mode call through the start-up stub, and
// where the program and display memory sit. Protected mode, 32-bit, every segment based at the
// load address; a real-mode pointer is made from a linear address.
#pragma once

#include <cstdint>

namespace dos {

// Registers for one real-mode interrupt call; the stub writes back what the call returned.
// The layout is the stub's: eleven double words.
struct RealModeCall {
    std::uint32_t eax = 0;
    std::uint32_t ebx = 0;
    std::uint32_t ecx = 0;
    std::uint32_t edx = 0;
    std::uint32_t esi = 0;
    std::uint32_t edi = 0;
    std::uint32_t ds = 0;
    std::uint32_t es = 0;
    std::uint32_t flags = 0;
    std::uint32_t interruptsEnabled = 0;   // sti around the call: the BIOS may take pending IRQs
    std::uint32_t number = 0;
};
static_assert(sizeof(RealModeCall) == 11 * 4);

constexpr std::uint32_t carryFlag = 0x0001;
constexpr std::uint32_t zeroFlag = 0x0040;

constexpr std::uint8_t videoInterrupt = 0x10;
constexpr std::uint8_t keyboardInterrupt = 0x16;
constexpr std::uint8_t dosInterrupt = 0x21;

constexpr std::uint32_t displayMemoryLinear = 0xA0000;

// The VGA's DAC: an index port for reading, one for writing, and the data port both go through.
constexpr std::uint16_t dacReadIndexPort = 0x3C7;
constexpr std::uint16_t dacWriteIndexPort = 0x3C8;
constexpr std::uint16_t dacDataPort = 0x3C9;

struct RealPointer {
    std::uint16_t segment = 0;
    std::uint16_t offset = 0;
};

}   // namespace dos

// The stub takes its arguments on the stack, whatever convention the C++ side is compiled with.
#define RETRACE_STACK_ARGUMENTS __attribute__((regparm(0)))

extern "C" {
RETRACE_STACK_ARGUMENTS void callRealMode(dos::RealModeCall* call);
extern std::uint32_t loadBase;          // linear address of offset 0
extern std::uint8_t commandTail[128];   // PSP 80h..FFh: length, text, carriage return
}

namespace dos {

inline void portOut(std::uint16_t port, std::uint8_t value) { asm volatile("outb %0, %1" : : "a"(value), "Nd"(port)); }

inline std::uint8_t portIn(std::uint16_t port) {
    std::uint8_t value;
    asm volatile("inb %1, %0" : "=a"(value) : "Nd"(port));
    return value;
}

inline std::uint32_t linearAddress(const volatile void* pointer) {
    return loadBase + reinterpret_cast<std::uintptr_t>(pointer);
}

// A pointer to a linear address below 1 MiB, e.g. display memory.
template <typename T>
T* atLinear(std::uint32_t linear) {
    return reinterpret_cast<T*>(linear - loadBase);
}

inline RealPointer realPointer(const volatile void* pointer) {
    const std::uint32_t linear = linearAddress(pointer);
    return {static_cast<std::uint16_t>(linear >> 4), static_cast<std::uint16_t>(linear & 0xF)};
}

}   // namespace dos

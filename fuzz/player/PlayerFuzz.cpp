// libFuzzer target: arbitrary bytes started as a module and played for some thousands of ticks.
// The image sits in a heap block of exactly its size, so AddressSanitizer reports any read past
// its end; the chip stand-in traps on any register the player has no business writing.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "music/Player.hpp"

namespace {

bool isPlayerRegister(std::uint8_t reg) {
    if (reg == 0x01 || reg == 0x08 || reg == 0xBD) return true;
    const std::uint8_t low = reg & 0x1F;
    switch (reg & 0xE0) {
        case 0x20: case 0x40: case 0x60: case 0x80: case 0xE0:
            return low < 0x16 && (low & 0x07) < 6;   // 18 operators: 00h..05h, 08h..0Dh, 10h..15h
        case 0xA0:
            return low <= 0x08 || (low >= 0x10 && low <= 0x18);   // A0h..A8h, B0h..B8h
        case 0xC0:
            return low <= 0x08;
        default:
            return false;
    }
}

class CheckingChip final : public platform::Platform {
public:
    void setVideoMode(std::uint8_t) override { __builtin_trap(); }
    void writeDac(std::uint8_t, const platform::Rgb6*, std::size_t) override { __builtin_trap(); }
    void waitRetrace() override { __builtin_trap(); }
    platform::FrameBuffer& frameBuffer() override { __builtin_trap(); }
    bool keystrokeWaiting() override { __builtin_trap(); }
    platform::Keystroke takeKeystroke() override { __builtin_trap(); }
    std::uint8_t readKeyboardPort() override { __builtin_trap(); }
    void disableInterrupts() override { __builtin_trap(); }
    void enableInterrupts() override { __builtin_trap(); }
    void initFpu() override { __builtin_trap(); }
    void dosPrint(const char*) override { __builtin_trap(); }
    void dosTerminate(std::uint8_t) override { __builtin_trap(); }
    void oplWriteAddress(std::uint16_t port, std::uint8_t reg) override {
        if (port != music::oplPort || !isPlayerRegister(reg)) __builtin_trap();
    }
    std::uint8_t oplReadStatus(std::uint16_t) override { return 0; }
    void oplWriteData(std::uint16_t port, std::uint8_t) override {
        if (port != music::oplPort + 1) __builtin_trap();
    }
};

class NoDisplay final : public music::DisplayYield {
public:
    void yieldFrame() override {}
};

constexpr int firstRunTicks = 3000;
constexpr int secondRunTicks = 1000;

void checkPosition(const music::PlayerState& player) {
    if (player.orderLength != 0 && player.orderPosition >= player.orderLength) __builtin_trap();
    if (player.line >= 64) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::uint8_t* image = new std::uint8_t[size];
    if (size != 0) std::memcpy(image, data, size);
    const music::RadModule module{image, static_cast<std::uint32_t>(size)};

    CheckingChip chip;
    NoDisplay display;
    music::PlayerState player;
    // Started twice: the second start inherits the channels the first run left behind.
    for (int ticks : {firstRunTicks, secondRunTicks}) {
        if (!music::startModule(player, module, chip, display)) break;
        for (int tick = 0; tick < ticks; ++tick) {
            music::playerTick(player, chip);
            checkPosition(player);
        }
    }
    delete[] image;
    return 0;
}

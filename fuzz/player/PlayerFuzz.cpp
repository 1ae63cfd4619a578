// libFuzzer target: arbitrary bytes started as a module and played for some thousands of ticks.
// The image sits in a heap block of exactly its size, so AddressSanitizer reports any read past
// its end; the chip stand-in traps on any register the player has no business writing.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "music/Player.hpp"

namespace {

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
        if (port != oplregs::addressPort || !oplregs::isSoundRegister(reg)) __builtin_trap();
    }
    std::uint8_t oplReadStatus(std::uint16_t) override { return 0; }
    void oplWriteData(std::uint16_t port, std::uint8_t) override {
        if (port != oplregs::dataPort) __builtin_trap();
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

}   // namespace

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

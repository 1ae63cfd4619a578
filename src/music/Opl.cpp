// Chip access: one register write with the card's pauses, and clearing every operator and channel register.
#include "music/Player.hpp"

namespace music {

namespace {
constexpr int pauseAfterAddress = 6;   // status reads the chip needs after selecting a register
constexpr int pauseAfterData = 22;     // and after the value, before the next access
constexpr std::uint8_t firstClearedRegister = 0x20;
constexpr std::uint8_t lastClearedRegister = 0xF5;
}  // namespace

void oplWrite(platform::Platform& platform, std::uint8_t reg, std::uint8_t value) {
    platform.oplWriteAddress(oplPort, reg);
    for (int i = 0; i < pauseAfterAddress; ++i) platform.oplReadStatus(oplPort);
    platform.oplWriteData(oplPort + 1, value);
    for (int i = 0; i < pauseAfterData; ++i) platform.oplReadStatus(oplPort);
}

void silenceOpl(platform::Platform& platform) {
    for (int reg = firstClearedRegister; reg <= lastClearedRegister; ++reg) {
        oplWrite(platform, static_cast<std::uint8_t>(reg), 0);
    }
}

}  // namespace music

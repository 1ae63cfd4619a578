// Chip access: one register write with the card's pauses, and clearing every operator and channel register.
#include "music/Player.hpp"

namespace music {

namespace {
constexpr std::uint8_t firstClearedRegister = oplregs::operatorModeBase;
constexpr std::uint8_t lastClearedRegister = oplregs::lastRegister;
}   // namespace

void oplWrite(platform::Platform& platform, std::uint8_t reg, std::uint8_t value) {
    platform.oplWriteAddress(oplregs::addressPort, reg);
    for (int i = 0; i < oplregs::pauseAfterAddress; ++i) platform.oplReadStatus(oplregs::addressPort);
    platform.oplWriteData(oplregs::dataPort, value);
    for (int i = 0; i < oplregs::pauseAfterData; ++i) platform.oplReadStatus(oplregs::addressPort);
}

void silenceOpl(platform::Platform& platform) {
    for (int reg = firstClearedRegister; reg <= lastClearedRegister; ++reg) {
        oplWrite(platform, static_cast<std::uint8_t>(reg), 0);
    }
}

}   // namespace music

// The module player's operations: start a module, advance it one tick, and the chip access they use.
#pragma once

#include <cstdint>

#include "music/PlayerState.hpp"
#include "platform/Platform.hpp"

namespace music {

constexpr std::uint16_t oplPort = 0x388;   // address and status; data at oplPort + 1

// What startModule calls between its steps so that the screen keeps moving.
class DisplayYield {
public:
    virtual void yieldFrame() = 0;   // waitRetrace, then frameUpdate
protected:
    ~DisplayYield() = default;
};

void oplWrite(platform::Platform& platform, std::uint8_t reg, std::uint8_t value);
void silenceOpl(platform::Platform& platform);

bool startModule(PlayerState& player, RadModule module, platform::Platform& platform, DisplayYield& display);
void playerTick(PlayerState& player, platform::Platform& platform);

}  // namespace music

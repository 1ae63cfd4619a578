// Placeholder until the module player lands: the start's yields and global writes, no playback.
#include "music/Player.hpp"

namespace music {

bool startModule(PlayerState&, RadModule, platform::Platform& platform, DisplayYield& display) {
    display.yieldFrame();
    oplWrite(platform, 0x01, 0x20);
    display.yieldFrame();
    oplWrite(platform, 0x08, 0x00);
    display.yieldFrame();
    oplWrite(platform, 0xBD, 0x00);
    display.yieldFrame();
    display.yieldFrame();
    return true;
}

void playerTick(PlayerState&, platform::Platform&) {}

}  // namespace music

// Module start: the chip's global registers, then the header chain read into the player's state.
#include "music/ModuleFormat.hpp"
#include "music/OplRegisters.hpp"
#include "music/Player.hpp"

namespace music {

bool startModule(PlayerState& player, RadModule module, platform::Platform& platform, DisplayYield& display) {
    display.yieldFrame();
    oplWrite(platform, waveformSelectRegister, waveformSelectEnable);
    display.yieldFrame();
    oplWrite(platform, noteSelectRegister, 0x00);
    display.yieldFrame();
    oplWrite(platform, rhythmRegister, 0x00);
    display.yieldFrame();

    // Everything is read and checked before anything is stored, so a refused module leaves the
    // tune that was playing exactly as it was.
    ModuleLayout layout;
    if (readModuleLayout(module, layout) != ModuleFault::none) return false;
    const OrderStep first = locatePattern(module, layout.orderList, layout.orderLength, layout.patternTable, 0);

    player.module = module;
    player.speed = layout.speed;
    player.instrumentTable = layout.instrumentTable;
    player.orderLength = layout.orderLength;
    player.orderList = layout.orderList;
    player.patternTable = layout.patternTable;
    player.linePointer = first.linePointer;
    display.yieldFrame();
    player.orderPosition = first.position;
    player.speedCountdown = 0;
    player.line = 0;
    return true;
}

}   // namespace music

// The show's spine: start-up in its fixed order, then one pass per retrace until Esc.
#include "show/Show.hpp"

#include <algorithm>
#include <array>

#include "display/FrameUpdate.hpp"
#include "display/Particles.hpp"
#include "display/ScreenLayout.hpp"
#include "display/Sprites.hpp"
#include "display/Text.hpp"
#include "music/Player.hpp"
#include "platform/KeyTable.hpp"
#include "show/MenuEntryTable.hpp"
#include "show/SwitchEntry.hpp"
#include "show/TickRate.hpp"

namespace show {

namespace {

constexpr std::uint8_t enterAscii = platform::pcKey("enter").ascii;
constexpr std::uint8_t escAscii = platform::pcKey("esc").ascii;
constexpr std::uint8_t extendedAscii =
    platform::pcKey("up").ascii;   // cursor keys carry no character, only a scan code
constexpr std::uint8_t upScan = platform::pcKey("up").biosScan;
constexpr std::uint8_t downScan = platform::pcKey("down").biosScan;
constexpr std::uint8_t escMakeCode = platform::pcKey("esc").make;
constexpr std::uint8_t lastEntry = data::menuEntryCount - 1;

// The nine menu lines and the title/description entry all start in the base colour.
constexpr int menuColourEntries = data::menuEntryCount + 1;
constexpr std::array<platform::Rgb6, menuColourEntries> menuColours = [] {
    std::array<platform::Rgb6, menuColourEntries> colours{};
    colours.fill(display::menuBaseColour);
    return colours;
}();

display::TextTarget screenTarget(platform::Platform& platform) {
    return {platform.frameBuffer().pixels, platform::screenHeight};
}

void startUp(Core& core, platform::Platform& platform) {
    platform.disableInterrupts();
    for (const MenuEntryRow& entry : menuEntryTable) {
        display::drawText(data::descriptionTexts[entry.descriptionStream],
                          {core.descriptions[entry.descriptionBuffer].pixels.data(), descriptionRows});
    }
    // The particle and sprite positions round to nearest-even; that is the unit's default state.
    platform.initFpu();
    platform.setVideoMode(platform::videoModeGraphics);
    display::placeFirstSprite(core.effects.sprites);
    display::loadStartUpPalette(platform);
    std::copy(data::logoImage.begin(), data::logoImage.end(), platform.frameBuffer().pixels);
    display::setUpParticleField(core.effects);
    display::drawText(data::menuText, screenTarget(platform));
    display::drawText(data::titleText, screenTarget(platform));
    platform.writeDac(display::firstMenuDacEntry, menuColours.data(), menuColours.size());
    display::frameUpdate(core.effects, core.show.selection, platform);
    switchEntry(core, platform);
}

// Moves the highlight one line; the line left goes back to the base colour at once, the new one
// waits for the next highlight step.
void moveSelection(ShowState& show, int step, platform::Platform& platform) {
    platform.writeDac(static_cast<std::uint8_t>(display::firstMenuDacEntry + show.selection), &display::menuBaseColour,
                      1);
    show.selection = static_cast<std::uint8_t>(show.selection + step);
}

enum class KeyOutcome { carryOn, leave };

// Takes at most one keystroke per pass.
KeyOutcome pollKeyboard(Core& core, platform::Platform& platform) {
    if (!platform.keystrokeWaiting()) return KeyOutcome::carryOn;
    const platform::Keystroke key = platform.takeKeystroke();
    ShowState& show = core.show;
    if (key.ascii == enterAscii) {
        if (show.selection != show.playingEntry) switchEntry(core, platform);
    } else if (key.ascii == escAscii) {
        return KeyOutcome::leave;
    } else if (key.ascii == extendedAscii) {
        if (key.scan == upScan && show.selection != 0) moveSelection(show, -1, platform);
        if (key.scan == downScan && show.selection != lastEntry) moveSelection(show, +1, platform);
    }
    return KeyOutcome::carryOn;
}

// The tail of every pass: the player's tick on every second pass, then the Esc make code at the port.
KeyOutcome endPass(Core& core, platform::Platform& platform) {
    if (++core.show.tickDivider == retracesPerPlayerTick) {
        core.show.tickDivider = 0;
        music::playerTick(core.player, platform);
    }
    return platform.readKeyboardPort() == escMakeCode ? KeyOutcome::leave : KeyOutcome::carryOn;
}

}   // namespace

void runShow(Core& core, platform::Platform& platform) {
    startUp(core, platform);
    // The start-up switch stands in for the first pass's keystroke; that pass ends as every pass does.
    KeyOutcome outcome = endPass(core, platform);
    while (outcome == KeyOutcome::carryOn) {
        platform.waitRetrace();
        display::frameUpdate(core.effects, core.show.selection, platform);
        if (pollKeyboard(core, platform) == KeyOutcome::leave) break;
        outcome = endPass(core, platform);
    }
    closingSequence(platform);
}

}   // namespace show

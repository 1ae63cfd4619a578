// One frame of animation: the effect steps in their fixed order, and the selection highlight.
#include "display/FrameUpdate.hpp"

#include "display/Particles.hpp"
#include "display/ScreenLayout.hpp"
#include "display/Scroller.hpp"
#include "display/Sprites.hpp"

namespace display {

void highlightStep(HighlightState& highlight, std::uint8_t selection, platform::Platform& platform) {
    if (--highlight.countdown != 0) return;
    highlight.countdown = highlightPeriodFrames;
    if (++highlight.colourIndex == data::highlightColours.size()) highlight.colourIndex = 0;
    platform.writeDac(static_cast<std::uint8_t>(firstMenuDacEntry + selection),
                      &data::highlightColours[highlight.colourIndex], 1);
}

void frameUpdate(Effects& effects, std::uint8_t selection, platform::Platform& platform) {
    platform::FrameBuffer& screen = platform.frameBuffer();
    spriteSpawnStep(effects.sprites);
    // Restore in reverse drawing order so overlapping sprites leave no trace.
    for (int k = effects.sprites.activeSprites - 1; k >= 0; --k) restoreSprite(effects.sprites, k, screen);
    for (int k = 0; k < effects.sprites.activeSprites; ++k) moveSprite(effects.sprites, k, screen);
    highlightStep(effects.highlight, selection, platform);
    particleStep(effects, screen);
    scrollerStep(effects.scroller, screen);
    rotationStep(effects.rotation, platform);
}

}   // namespace display

// Placeholder spine: start-up and a main loop that only waits for Esc.
#include "show/Show.hpp"

namespace show {

void runShow(Core& core, platform::Platform& platform) {
    platform.disableInterrupts();
    platform.setVideoMode(platform::videoModeGraphics);
    for (;;) {
        platform.waitRetrace();
        if (platform.keystrokeWaiting() && platform.takeKeystroke().ascii == 0x1B) break;
        if (platform.readKeyboardPort() == 0x01) break;
    }
    closingSequence(core, platform);
}

}  // namespace show

// Placeholder until the closing effect lands: silence, text mode, sign-off, terminate.
#include "data/BuiltInData.hpp"
#include "music/Player.hpp"
#include "show/Show.hpp"

namespace show {

void closingSequence(Core&, platform::Platform& platform) {
    music::silenceOpl(platform);
    platform.enableInterrupts();
    platform.setVideoMode(platform::videoModeText);
    platform.dosPrint(reinterpret_cast<const char*>(data::exitMessage.data()));
    platform.dosTerminate(0);
}

}  // namespace show

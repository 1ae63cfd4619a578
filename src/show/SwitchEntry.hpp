// Switching the playing entry to the selected one: description first, then the tune.
#pragma once

#include "platform/Platform.hpp"
#include "show/Core.hpp"

namespace show {

// Spreads the work over frames so the animation never stalls: clear, copy and module start
// each sit between retrace waits (eight with an accepted module, seven with a rejected one).
void switchEntry(Core& core, platform::Platform& platform);

}   // namespace show

// The single per-frame step of all screen animation, and the effect steps it runs in order.
#pragma once

#include <cstdint>

#include "display/Effects.hpp"
#include "platform/Platform.hpp"

namespace display {

// Advances every effect one frame. Reads only the selected menu line; touches no show or player state.
void frameUpdate(Effects& effects, std::uint8_t selection, platform::Platform& platform);

void highlightStep(HighlightState& highlight, std::uint8_t selection, platform::Platform& platform);

}   // namespace display

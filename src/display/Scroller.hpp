// The bottom scroller and the rotation of its sixteen colours.
#pragma once

#include "display/Effects.hpp"
#include "platform/Platform.hpp"

namespace display {

void scrollerStep(ScrollerState& scroller, platform::FrameBuffer& screen);
void rotationStep(RotationState& rotation, platform::Platform& platform);

}   // namespace display

// Placeholder until the scroller lands.
#include "display/Scroller.hpp"

namespace display {

void scrollerStep(ScrollerState&, platform::FrameBuffer&) {}
void rotationStep(RotationState&, platform::Platform&) {}

}  // namespace display

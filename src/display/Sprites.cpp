// Placeholder until the flying sprites land.
#include "display/Sprites.hpp"

namespace display {

void placeFirstSprite(SpriteState&) {}
void spriteSpawnStep(SpriteState&) {}
void restoreSprite(SpriteState&, int, platform::FrameBuffer&) {}
void moveSprite(SpriteState&, int, platform::FrameBuffer&) {}
void drawSprite(std::uint16_t, SaveRecord&, platform::FrameBuffer&) {}

}  // namespace display

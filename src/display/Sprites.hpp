// The chain of flying sprites: spawning, moving along the waypoint path, save-and-restore drawing.
#pragma once

#include <cstdint>

#include "display/Effects.hpp"
#include "platform/Platform.hpp"

namespace display {

void placeFirstSprite(SpriteState& sprites);
void spriteSpawnStep(SpriteState& sprites);
void restoreSprite(SpriteState& sprites, int index, platform::FrameBuffer& screen);
void moveSprite(SpriteState& sprites, int index, platform::FrameBuffer& screen);
void drawSprite(std::uint16_t anchor, SaveRecord& record, platform::FrameBuffer& screen);

}   // namespace display

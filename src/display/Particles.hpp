// The star field: a fixed-seed generator and 340 particles streaming left to right.
#pragma once

#include <cstdint>

#include "display/Effects.hpp"
#include "platform/Platform.hpp"

namespace display {

std::uint16_t nextRandom(std::uint16_t& randomSeed);
void respawnParticle(Effects& effects, int index);
void spreadParticle(Effects& effects, int index);
// The start-up set-up: every particle respawned, then every one spread, in index order.
void setUpParticleField(Effects& effects);
void particleStep(Effects& effects, platform::FrameBuffer& screen);

}   // namespace display

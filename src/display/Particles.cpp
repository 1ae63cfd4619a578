// Placeholder until the star field lands.
#include "display/Particles.hpp"

namespace display {

std::uint16_t nextRandom(std::uint16_t& randomSeed) { return randomSeed; }
void respawnParticle(Effects&, int) {}
void spreadParticle(Effects&, int) {}
void setUpParticleField(Effects&) {}
void particleStep(Effects&, platform::FrameBuffer&) {}

}  // namespace display

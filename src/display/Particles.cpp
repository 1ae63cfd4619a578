// The star field. The generator has a fixed start and the field is its only user, so every run of
// the show draws the same stars.
#include "display/Particles.hpp"

#include <array>

#include "display/Positions.hpp"

namespace display {

namespace {
constexpr std::uint16_t randomMultiplier = 0x265D;   // 1 more than a multiple of 4: full period
constexpr std::uint16_t randomIncrement = 1;

constexpr std::uint16_t classBits = 0x70;   // classes 10h..70h, slow and dim as the value grows
constexpr int classShift = 4;
constexpr int colourBase = 127;
constexpr std::uint16_t rowBits = 0xFF;
constexpr std::uint16_t lastRow = platform::screenHeight - 1;
constexpr std::uint16_t lastStartColumn = platform::screenWidth - 2;   // a star never starts at the edge
constexpr int lastColumn = platform::screenWidth - 1;

// Columns per frame for each class: 96 / class, rounded once to single precision (at compile time,
// so no FPU mode can change them). Index 0 is never drawn.
constexpr double speedNumerator = 96.0;
constexpr std::array<float, 8> classSpeeds = [] {
    std::array<float, 8> speeds{};
    for (std::size_t c = 1; c < speeds.size(); ++c)
        speeds[c] = static_cast<float>(speedNumerator / static_cast<double>(c << classShift));
    return speeds;
}();

bool onScreen(int offset) { return offset >= 0 && offset < static_cast<int>(platform::visiblePixels); }
bool inField(int index) { return index >= 0 && index < particleCount; }
}   // namespace

std::uint16_t nextRandom(std::uint16_t& randomSeed) {
    randomSeed = static_cast<std::uint16_t>(randomSeed * randomMultiplier + randomIncrement);
    return randomSeed;
}

void respawnParticle(Effects& effects, int index) {
    if (!inField(index)) return;
    const auto at = static_cast<std::size_t>(index);
    ParticleField& field = effects.particles;
    std::uint16_t r = 0;
    do {
        r = nextRandom(effects.randomSeed) & classBits;
    } while (r == 0);
    field.colour[at] = static_cast<std::uint8_t>((colourBase - r) >> 1);
    field.speed[at] = classSpeeds[r >> classShift];
    field.position[at] = 0.0f;
    std::uint16_t row = 0;
    do {
        row = nextRandom(effects.randomSeed) & rowBits;
    } while (row > lastRow);
    field.rowOffset[at] = static_cast<std::uint16_t>(row * platform::screenWidth);
}

void spreadParticle(Effects& effects, int index) {
    if (!inField(index)) return;
    std::uint16_t column = 0;
    do {
        column = nextRandom(effects.randomSeed);
    } while (column > lastStartColumn);
    float& position = effects.particles.position[static_cast<std::size_t>(index)];
    position = toSingle(static_cast<double>(position) + column);
}

void setUpParticleField(Effects& effects) {
    for (int i = 0; i < particleCount; ++i) respawnParticle(effects, i);
    for (int i = 0; i < particleCount; ++i) spreadParticle(effects, i);
}

void particleStep(Effects& effects, platform::FrameBuffer& screen) {
    ParticleField& field = effects.particles;
    for (std::size_t i = 0; i < std::size_t{particleCount}; ++i) {
        const std::uint8_t colour = field.colour[i];
        const int row = field.rowOffset[i];

        // Erase only a pixel that still shows this star; anything drawn over it since stays.
        const int column = nearestPixel(field.position[i]);
        if (column >= 0 && column <= lastColumn && onScreen(row + column) && screen.pixels[row + column] == colour) {
            screen.pixels[row + column] = 0;
        }

        // The column comes from the exact sum, before it is narrowed to single precision.
        const double sum = static_cast<double>(field.position[i]) + field.speed[i];
        const int next = nearestPixel(sum);
        field.position[i] = toSingle(sum);
        if (next > lastColumn) {
            respawnParticle(effects, static_cast<int>(i));   // reborn at the left; shows again next frame
            continue;
        }

        // Stars stay behind anything of a higher palette index.
        if (next >= 0 && onScreen(row + next) && screen.pixels[row + next] <= colour)
            screen.pixels[row + next] = colour;
    }
}

}   // namespace display

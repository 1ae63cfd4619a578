// The state of every per-frame effect, in one plain value; a fresh Effects is the show's start.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <tuple>

#include "data/BuiltInData.hpp"
#include "platform/Platform.hpp"

namespace display {

constexpr int particleCount = 340;
// Frames between steps of the effects that do not move every frame; each counts down from its period
// and the first step comes one period after the start.
constexpr std::uint16_t highlightPeriodFrames = 2;
constexpr std::uint16_t spawnPeriodFrames = 5;   // frames between neighbours in the sprite chain
constexpr std::uint16_t rotationPeriodFrames = 2;
// The scroller's band: sixteen colours and a spare slot the rotation passes through.
constexpr std::size_t rotationSlots = std::tuple_size_v<decltype(data::rotationPalette)>;
// The scroller's colour masks run 70h..7Fh; each character takes the next.
constexpr std::uint8_t scrollerFirstMask = 0x70;
constexpr std::uint16_t blankGlyphColumn = data::blankGlyph * data::glyphBytes;
constexpr int maxSprites = 12;
constexpr int saveRecordBytes = 256;

struct HighlightState {
    std::uint16_t countdown = highlightPeriodFrames;   // frameUpdate calls left until the next highlight step
    std::uint16_t colourIndex = 0;                     // highlightColours entry written last
};

// Four parallel tables, as the field is stored; all zero until the set-up at start-up.
struct ParticleField {
    std::array<float, particleCount> position{};
    std::array<float, particleCount> speed{};
    std::array<std::uint8_t, particleCount> colour{};
    std::array<std::uint16_t, particleCount> rowOffset{};
};

// Background saved under a sprite: anchor, run count, then per run skip, length and saved bytes
// (little-endian words). An anchor of 0 means nothing is saved.
struct SaveRecord {
    std::array<std::uint8_t, saveRecordBytes> bytes{};
};

struct Sprite {
    std::uint32_t stepsLeft = 2;
    float x = 0.0f;
    float y = 0.0f;
    float dx = 0.0f;
    float dy = 0.0f;
    std::uint16_t nextWaypoint = 0;
    SaveRecord saveRecord;
};

struct SpriteState {
    std::uint16_t activeSprites = 1;
    std::uint16_t spawnCountdown = spawnPeriodFrames;
    std::array<Sprite, maxSprites> sprites{};
};

struct ScrollerState {
    std::uint16_t textPosition = 0;
    std::uint16_t glyphColumn = blankGlyphColumn;
    std::uint8_t columnsLeft = 1;
    std::uint8_t colourMask = scrollerFirstMask;
};

struct RotationState {
    std::uint16_t frameCount = 0;
    std::array<platform::Rgb6, rotationSlots> slots = data::rotationPalette;
};

struct Effects {
    HighlightState highlight;
    std::uint16_t randomSeed = 0;
    ParticleField particles;
    SpriteState sprites;
    ScrollerState scroller;
    RotationState rotation;
};

}   // namespace display

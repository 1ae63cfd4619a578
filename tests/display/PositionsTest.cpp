#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstring>
#include <memory>

#include "display/FrameUpdate.hpp"
#include "display/Particles.hpp"
#include "display/Positions.hpp"
#include "display/Sprites.hpp"
#include "fake/FakePlatform.hpp"

namespace {

constexpr int roundingModes[] = {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO};

// Runs the body under every rounding mode and puts the mode back.
template <typename Body>
void underEveryRoundingMode(Body body) {
    const int before = std::fegetround();
    for (int mode : roundingModes) {
        ASSERT_EQ(std::fesetround(mode), 0);
        body(mode);
    }
    std::fesetround(before);
}

TEST(Positions, NearestPixelRoundsHalfwayToEven) {
    const struct {
        double value;
        int pixel;
    } cases[] = {{2.5, 2},     {3.5, 4},    {319.5, 320}, {318.5, 318}, {0.5, 0},   {1.25, 1},   {1.75, 2},
                 {267.0, 267}, {99.5, 100}, {102.5, 102}, {-0.5, 0},    {-1.5, -2}, {-2.25, -2}, {1e300, 1 << 30}};
    underEveryRoundingMode([&](int mode) {
        for (const auto& c : cases) EXPECT_EQ(display::nearestPixel(c.value), c.pixel) << c.value << " mode " << mode;
    });
    EXPECT_EQ(display::nearestPixel(std::nan("")), -(1 << 30));
}

TEST(Positions, SingleRoundingIsToNearestEvenInEveryMode) {
    const double tie = 1.0 + std::ldexp(1.0, -24);   // halfway between 1 and the next single
    const double nextSingle = 1.0 + std::ldexp(1.0, -23);
    const double tiny = std::ldexp(1.0, -51);   // one unit in the last place of 3.0
    const struct {
        double value;
        float single;
    } conversions[] = {{1.2, 1.2000000476837158f},
                       {tie, 1.0f},
                       {-tie, -1.0f},
                       {nextSingle + std::ldexp(1.0, -24), 1.0f + 2 * 0x1p-23f},
                       {319.5, 319.5f},
                       {0.0, 0.0f}};
    const struct {
        double numerator;
        std::uint16_t divisor;
        float single;
    } quotients[] = {
        {96.0, 80, 1.2000000476837158f},
        {96.0, 112, 0.8571428656578064f},
        {1.0, 3, 0.3333333432674408f},
        {5.0, 2, 2.5f},
        {-7.0, 2, -3.5f},
        // The true quotient lies a hair above or below a tie; a directed mode can round the double
        // quotient onto the tie itself, and the residual must still break it the right way.
        {3 * tie + tiny, 3, static_cast<float>(nextSingle)},
        {3 * tie - tiny, 3, 1.0f},
        {-(3 * tie + tiny), 3, -static_cast<float>(nextSingle)},
    };
    underEveryRoundingMode([&](int mode) {
        for (const auto& c : conversions)
            EXPECT_EQ(display::toSingle(c.value), c.single) << c.value << " mode " << mode;
        for (const auto& c : quotients) {
            EXPECT_EQ(display::singleQuotient(c.numerator, c.divisor), c.single) << c.numerator << " mode " << mode;
        }
    });
}

// The whole animation is the same under every rounding mode, and leaves the mode as it found it.
TEST(Positions, TheShowIsTheSameInEveryRoundingMode) {
    auto reference = std::make_unique<platform::FrameBuffer>();
    auto referenceEffects = std::make_unique<display::Effects>();
    underEveryRoundingMode([&](int mode) {
        auto effects = std::make_unique<display::Effects>();
        auto machine = std::make_unique<fake::FakePlatform>();
        display::placeFirstSprite(effects->sprites);
        display::setUpParticleField(*effects);
        for (int frame = 0; frame < 1200; ++frame) {
            display::frameUpdate(*effects, 0, *machine);
            ASSERT_EQ(std::fegetround(), mode);
        }
        if (mode == FE_TONEAREST) {
            *reference = machine->screen();
            *referenceEffects = *effects;
            return;
        }
        EXPECT_EQ(std::memcmp(machine->screen().pixels, reference->pixels, sizeof reference->pixels), 0) << mode;
        EXPECT_EQ(std::memcmp(&effects->particles, &referenceEffects->particles, sizeof effects->particles), 0) << mode;
        for (int k = 0; k < display::maxSprites; ++k) {
            EXPECT_EQ(effects->sprites.sprites[k].x, referenceEffects->sprites.sprites[k].x) << mode;
            EXPECT_EQ(effects->sprites.sprites[k].y, referenceEffects->sprites.sprites[k].y) << mode;
        }
    });
}

}   // namespace

#include <gtest/gtest.h>

#include <bitset>
#include <memory>
#include <vector>

#include "display/Particles.hpp"
#include "display/Positions.hpp"

namespace {

constexpr int width = platform::screenWidth;

TEST(NextRandom, FirstOutputsFromSeedZeroAndFullPeriod) {
    std::uint16_t seed = 0;
    const std::vector<std::uint16_t> first{1, 9822, 58407, 44076, 5117};
    for (std::uint16_t expected : first) EXPECT_EQ(display::nextRandom(seed), expected);

    seed = 0;
    auto seen = std::make_unique<std::bitset<65536>>();
    for (int i = 0; i < 65536; ++i) seen->set(display::nextRandom(seed));
    EXPECT_EQ(seed, 0);
    EXPECT_TRUE(seen->all());
}

TEST(ParticleField, SetUpGivesTheKnownFirstParticles) {
    auto effects = std::make_unique<display::Effects>();
    display::setUpParticleField(*effects);
    struct Expected {
        std::size_t index;
        std::uint8_t colour;
        double speed;
        std::uint16_t row;
        double position;
    };
    const Expected cases[] = {
        {0, 23, 1.2000000476837158, 39, 38.0},
        {1, 47, 3.0, 3, 125.0},
        {2, 55, 6.0, 185, 185.0},
    };
    const auto& field = effects->particles;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(field.colour[c.index], c.colour);
        EXPECT_EQ(static_cast<double>(field.speed[c.index]), c.speed);
        EXPECT_EQ(field.rowOffset[c.index], c.row * width);
        EXPECT_EQ(static_cast<double>(field.position[c.index]), c.position);
    }
    for (std::size_t i = 0; i < display::particleCount; ++i) {
        ASSERT_LE(field.position[i], 318.0f) << i;
        ASSERT_EQ(field.colour[i] % 8, 7) << i;
        ASSERT_LT(field.rowOffset[i], 64000) << i;
    }
}

// One star alone on a blank screen; the others of a fresh field have speed 0 and colour 0 and stay put.
struct LoneStar {
    std::unique_ptr<display::Effects> effects = std::make_unique<display::Effects>();
    std::unique_ptr<platform::FrameBuffer> screen = std::make_unique<platform::FrameBuffer>();
    static constexpr int row = 10;

    LoneStar(float position, float speed, std::uint8_t colour = 31) {
        auto& field = effects->particles;
        field.position[0] = position;
        field.speed[0] = speed;
        field.colour[0] = colour;
        field.rowOffset[0] = row * width;
    }
    std::uint8_t& pixel(int column) { return screen->pixels[row * width + column]; }
    // The columns of the row that show the star's colour.
    std::vector<int> shownAt() {
        std::vector<int> columns;
        for (int x = 0; x < width; ++x) {
            if (pixel(x) == effects->particles.colour[0] && pixel(x) != 0) columns.push_back(x);
        }
        return columns;
    }
};

TEST(ParticleStep, HalfwayPositionsGoToTheEvenColumn) {
    struct Case {
        float speed;
        std::vector<int> columns;
    };
    const Case cases[] = {
        {1.5f, {2, 3, 4, 6, 8, 9, 10, 12, 14, 15}},
        {static_cast<float>(6.0 / 7.0), {1, 2, 3, 3, 4, 5, 6, 7, 8, 9}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.speed);
        LoneStar star(0.0f, c.speed);
        for (int column : c.columns) {
            display::particleStep(*star.effects, *star.screen);
            EXPECT_EQ(star.shownAt(), std::vector<int>{column});
        }
    }
}

TEST(ParticleStep, RightEdgeRespawnsPastColumn319) {
    {
        LoneStar star(318.0f, 1.5f);   // 319.5 is column 320: reborn, not drawn
        display::particleStep(*star.effects, *star.screen);
        EXPECT_TRUE(star.shownAt().empty());
        EXPECT_EQ(star.effects->particles.position[0], 0.0f);
        EXPECT_NE(star.effects->randomSeed, 0);   // a new class and row were drawn
        // Invisible for exactly that one frame: next it shows at the column of its new speed.
        const auto& field = star.effects->particles;
        display::particleStep(*star.effects, *star.screen);
        const int column = display::nearestPixel(field.speed[0]);
        EXPECT_GE(column, 1);
        EXPECT_EQ(star.screen->pixels[field.rowOffset[0] + column], field.colour[0]);
    }
    {
        LoneStar star(318.0f, 1.0f);
        display::particleStep(*star.effects, *star.screen);
        EXPECT_EQ(star.shownAt(), std::vector<int>{319});
    }
}

TEST(ParticleStep, ShowsOnlyOverPixelsNotAboveItsColourAndErasesOnlyItsOwn) {
    struct Case {
        std::uint8_t under;   // value at the column the star moves to
        std::uint8_t after;   // value there once it has moved
    };
    const Case cases[] = {{0, 31}, {30, 31}, {31, 31}, {32, 32}, {100, 100}, {139, 139}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int{c.under});
        LoneStar star(4.0f, 1.0f);
        star.pixel(5) = c.under;
        display::particleStep(*star.effects, *star.screen);
        EXPECT_EQ(star.pixel(5), c.after);
    }
    // The pixel it left was changed in between: it stays.
    LoneStar star(4.0f, 1.0f);
    display::particleStep(*star.effects, *star.screen);
    star.pixel(5) = 44;
    display::particleStep(*star.effects, *star.screen);
    EXPECT_EQ(star.pixel(5), 44);
    EXPECT_EQ(star.pixel(6), 31);
}

TEST(ParticleStep, TheFieldStaysOnScreenAndNeverShowsInColumnZero) {
    auto effects = std::make_unique<display::Effects>();
    auto screen = std::make_unique<platform::FrameBuffer>();
    display::setUpParticleField(*effects);
    for (int frame = 0; frame < 2000; ++frame) {
        display::particleStep(*effects, *screen);
        for (int row = 0; row < platform::screenHeight; ++row) ASSERT_EQ(screen->pixels[row * width], 0) << frame;
    }
    for (std::size_t i = platform::visiblePixels; i < platform::frameBufferWindow; ++i) ASSERT_EQ(screen->pixels[i], 0);

    // What shows is exactly the stars where they stand, the brightest on a shared pixel; a star just
    // reborn stands at column 0 and is not shown. No pixel is left behind.
    auto expected = std::make_unique<platform::FrameBuffer>();
    const auto& field = effects->particles;
    for (std::size_t i = 0; i < display::particleCount; ++i) {
        if (field.position[i] == 0.0f) continue;
        std::uint8_t& pixel = expected->pixels[field.rowOffset[i] + display::nearestPixel(field.position[i])];
        if (field.colour[i] > pixel) pixel = field.colour[i];
    }
    for (std::size_t i = 0; i < platform::visiblePixels; ++i) ASSERT_EQ(screen->pixels[i], expected->pixels[i]) << i;
}

}   // namespace

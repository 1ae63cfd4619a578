/*
 * Tests the sprites in two ways: through frameUpdate, which flies a chain of up to twelve along a
 * closed path, and through direct calls of the draw, restore and move functions on a bare screen.
 * Drawing covers pixels of value 65 or less and notes in a SaveRecord where it drew and what to
 * put back; restoring replays that record. Restores have to run in the reverse of the drawing
 * order, since a later record can hold pixels of an earlier sprite. The helpers decode the
 * built-in image themselves, so the expected offsets do not depend on the drawing code.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "display/FrameUpdate.hpp"
#include "display/Sprites.hpp"
#include "fake/FakePlatform.hpp"

namespace {

constexpr int width = platform::screenWidth;

// The anchor is row * 320 + column, stored low byte first: 8Ah, 7Bh reads as 7B8Ah = 31626, row
// 98, column 266. The value 0 marks a record with nothing to restore.
std::uint16_t anchorOf(const display::SaveRecord& record) {
    return static_cast<std::uint16_t>(record.bytes[0] | record.bytes[1] << 8);
}

struct ImagePixel {
    int offset;
    std::uint8_t value;
};

// The offsets the built-in image covers around an anchor, in drawing order, with the image's pixels.
std::vector<ImagePixel> imageAt(int anchor) {
    std::vector<ImagePixel> pixels;
    const auto& image = data::spriteImage;
    int p = anchor;
    std::size_t in = 2;
    // The image starts with a 16-bit run count; a run is a 16-bit skip, a length byte and that
    // many pixels. The skip counts from the end of the previous run, or from the anchor for the
    // first one.
    for (int run = 0; run < (image[0] | image[1] << 8); ++run) {
        // The cast makes the skip signed: F87Dh is -1923, while unsigned it would jump 63613
        // forward.
        p += static_cast<std::int16_t>(image[in] | image[in + 1] << 8);
        const int length = image[in + 2];
        in += 3;
        for (int i = 0; i < length; ++i) pixels.push_back({p++, image[in + i]});
        in += length;
    }
    return pixels;
}

std::vector<int> coveredOffsets(int anchor) {
    std::vector<int> offsets;
    for (const auto& pixel : imageAt(anchor)) offsets.push_back(pixel.offset);
    return offsets;
}

struct Show {
    std::unique_ptr<display::Effects> effects = std::make_unique<display::Effects>();
    std::unique_ptr<fake::FakePlatform> machine = std::make_unique<fake::FakePlatform>();
    Show() { display::placeFirstSprite(effects->sprites); }
    void frame() { display::frameUpdate(*effects, 0, *machine); }
    std::uint16_t anchor(int sprite) const { return anchorOf(effects->sprites.sprites[sprite].saveRecord); }
};

TEST(Sprites, OneJoinsTheChainEveryFifthFrameUntilTwelveFly) {
    Show show;
    EXPECT_EQ(show.effects->sprites.activeSprites, 1);
    for (int call = 1; call <= 120; ++call) {
        show.frame();
        // Call 5 adds sprite 1 to the sprite 0 placed by the constructor, and call 55 adds the
        // twelfth: 1 + 55 / 5 = 12.
        const int expected = call < 55 ? 1 + call / 5 : 12;
        ASSERT_EQ(show.effects->sprites.activeSprites, expected) << "call " << call;
        // A sprite that joins is drawn in the same call, at the spawn point.
        if (call % 5 == 0 && call <= 55) {
            EXPECT_EQ(show.anchor(call / 5), 98 * width + 266) << "call " << call;
        }
    }
    EXPECT_EQ(show.effects->sprites.spawnCountdown, 5);
}

TEST(Sprites, FirstSpriteFollowsThePathAndLapsEvery1024Frames) {
    Show show;
    const struct {
        int frame;
        int column;
        int row;
    } cases[] = {{1, 266, 98},
                 {2, 266, 98},
                 {3, 266, 98},
                 {4, 267, 100},
                 {5, 268, 101},
                 // the last segment, from waypoint 511 at (261, 94) back to the spawn point
                 {1025, 261, 94},
                 {1026, 264, 96},
                 {1027, 266, 98}};
    std::vector<std::uint16_t> anchors;
    for (const auto& c : cases) {
        // anchors[f - 1] holds frame f. Frames are run as needed, so the flight goes on from case
        // to case without starting over.
        while (static_cast<int>(anchors.size()) < c.frame) {
            show.frame();
            anchors.push_back(show.anchor(0));
        }
        EXPECT_EQ(anchors[c.frame - 1], c.row * width + c.column) << "frame " << c.frame;
    }
    while (anchors.size() < 1100) {
        show.frame();
        anchors.push_back(show.anchor(0));
    }
    // Starts at frame 3 because frames 1 and 2 stand at the spawn point, while 1025 and 1026 are
    // still on the last segment towards it.
    for (int f = 3; f + 1024 < 1100; ++f) ASSERT_EQ(anchors[f - 1], anchors[f + 1024 - 1]) << "frame " << f;
}

TEST(Sprites, SaveRecordLaysOutAnchorRunsAndSavedBytes) {
    auto screen = std::make_unique<platform::FrameBuffer>();
    display::SaveRecord record;
    const int anchor = 98 * width + 266;   // 31626 = 7B8Ah
    // 90 is above 65, so the sprite covers nothing here, yet the bytes are saved, and 90 stands
    // out from the zeros of unused room.
    for (int p : coveredOffsets(anchor)) screen->pixels[p] = 90;
    display::drawSprite(anchor, record, *screen);
    const auto& b = record.bytes;
    EXPECT_EQ(b[0], 0x8A);
    EXPECT_EQ(b[1], 0x7B);
    EXPECT_EQ(b[2], 13);
    EXPECT_EQ(b[3], 0);
    EXPECT_EQ(b[4], 0x7D);   // the first skip, -1923, as F87Dh: 6 rows up, 3 columns left
    EXPECT_EQ(b[5], 0xF8);
    EXPECT_EQ(b[6], 6);
    for (std::size_t i = 7; i < 13; ++i) EXPECT_EQ(b[i], 90) << i;
    // 4 + (3 + length) over the 13 runs: 189 bytes; the rest of the room is untouched.
    EXPECT_EQ(b[188], 90);
    for (std::size_t i = 189; i < b.size(); ++i) EXPECT_EQ(b[i], 0) << i;
}

TEST(Sprites, CoverUpTo65SaveFrom65) {
    // 65 is where the two limits meet: it is covered and comes back as it was. The lower values
    // are covered but come back as 0, and the higher ones are not covered.
    const struct {
        std::uint8_t under;
        bool covered;
        std::uint8_t restored;
    } cases[] = {{0, true, 0},    {7, true, 0},      {64, true, 0},    {65, true, 65},
                 {66, false, 66}, {139, false, 139}, {255, false, 255}};
    const int anchor = 100 * width + 160;
    for (const auto& c : cases) {
        SCOPED_TRACE(int{c.under});
        auto screen = std::make_unique<platform::FrameBuffer>();
        for (int p : coveredOffsets(anchor)) screen->pixels[p] = c.under;
        display::SpriteState sprites;
        display::drawSprite(anchor, sprites.sprites[0].saveRecord, *screen);
        for (int p : coveredOffsets(anchor)) {
            if (c.covered) {
                ASSERT_GE(screen->pixels[p], 139);
            } else {
                ASSERT_EQ(screen->pixels[p], c.under);
            }
        }
        display::restoreSprite(sprites, 0, *screen);
        for (int p : coveredOffsets(anchor)) ASSERT_EQ(screen->pixels[p], c.restored);
    }
}

TEST(Sprites, OverlapsShowTheEarlierInFrontAndReverseRestoreLeavesNoTrace) {
    auto screen = std::make_unique<platform::FrameBuffer>();
    // The pattern mixes 65, which a sprite covers, with 66 and 67, which stay in front. None is
    // below 65, so restoring must give back the exact background.
    for (std::size_t i = 0; i < platform::visiblePixels; ++i) screen->pixels[i] = static_cast<std::uint8_t>(65 + i % 3);
    const auto background = std::make_unique<platform::FrameBuffer>(*screen);
    display::SpriteState sprites;
    const int anchors[] = {100 * width + 150, 102 * width + 155, 99 * width + 158};
    for (int k = 0; k < 3; ++k) display::drawSprite(anchors[k], sprites.sprites[k].saveRecord, *screen);

    // Where the first two overlap over a coverable pixel, the first is in front.
    const auto second = coveredOffsets(anchors[1]);
    // Counts the overlap, because the loop would pass without checking anything if no coverable
    // pixel were shared.
    int shared = 0;
    for (const auto& pixel : imageAt(anchors[0])) {
        if (background->pixels[pixel.offset] == 65 &&
            std::find(second.begin(), second.end(), pixel.offset) != second.end()) {
            ++shared;
            EXPECT_EQ(screen->pixels[pixel.offset], pixel.value) << pixel.offset;
        }
    }
    ASSERT_GT(shared, 0);

    // In forward order sprite 0 would put the background back first, and sprite 1 would then lay
    // the pixels it had saved from sprite 0 over it.
    for (int k = 2; k >= 0; --k) display::restoreSprite(sprites, k, *screen);
    for (std::size_t i = 0; i < platform::visiblePixels; ++i) {
        ASSERT_EQ(screen->pixels[i],
                  background->pixels[i] == 65 || background->pixels[i] >= 66 ? background->pixels[i] : 0)
            << i;
    }
}

TEST(Sprites, AfterAnyFrameRestoringInReverseLeavesNoSpritePixel) {
    Show show;
    for (int frame = 0; frame < 300; ++frame) show.frame();
    for (int k = display::maxSprites - 1; k >= 0; --k)
        display::restoreSprite(show.effects->sprites, k, show.machine->screen());
    for (std::size_t i = 0; i < platform::visiblePixels; ++i) {
        ASSERT_FALSE(show.machine->screen().pixels[i] >= 139 && show.machine->screen().pixels[i] <= 196) << i;
    }
}

TEST(Sprites, PixelsOffTheScreenAreSkippedInDrawAndRestore) {
    // From row 3 the first run starts at offset 1060 - 1923 = -863, above the screen. 199 * 320 +
    // 319 is the last visible pixel, and 1 is the lowest anchor a record can hold.
    const int anchors[] = {3 * width + 100, 197 * width + 200, 199 * width + 319, 1};
    for (int anchor : anchors) {
        SCOPED_TRACE(anchor);
        auto screen = std::make_unique<platform::FrameBuffer>();
        for (auto& pixel : screen->pixels) pixel = 33;   // coverable everywhere, also beyond the visible screen
        display::SpriteState sprites;
        display::drawSprite(static_cast<std::uint16_t>(anchor), sprites.sprites[0].saveRecord, *screen);
        for (std::size_t i = platform::visiblePixels; i < platform::frameBufferWindow; ++i)
            ASSERT_EQ(screen->pixels[i], 33);
        int drawn = 0;
        for (int p : coveredOffsets(anchor)) {
            if (p >= 0 && p < 64000) drawn += screen->pixels[p] != 33;
        }
        EXPECT_GT(drawn, 0);
        display::restoreSprite(sprites, 0, *screen);
        for (std::size_t i = platform::visiblePixels; i < platform::frameBufferWindow; ++i)
            ASSERT_EQ(screen->pixels[i], 33);
        for (int p : coveredOffsets(anchor)) {
            // Clipping goes by offset, not by column: a run that passes column 319 continues in
            // the next row, and its pixels must have been drawn too. They come back as 0 because
            // 33 is below the saving limit of 65.
            if (p >= 0 && p < 64000) {
                ASSERT_EQ(screen->pixels[p], 0);
            }
        }
    }
}

TEST(Sprites, AnEmptyRecordRestoresNothing) {
    auto screen = std::make_unique<platform::FrameBuffer>();
    screen->pixels[100 * width + 160] = 140;
    display::SpriteState sprites;
    display::restoreSprite(sprites, 0, *screen);
    EXPECT_EQ(screen->pixels[100 * width + 160], 140);
    // An anchor of 0 could never be restored, so nothing is drawn there.
    display::drawSprite(0, sprites.sprites[0].saveRecord, *screen);
    for (std::size_t i = 0; i < 7 * width; ++i) ASSERT_EQ(screen->pixels[i], 0);
}

TEST(Sprites, APositionOffTheScreenIsNotDrawnAndLeavesNoRecord) {
    // Here the limits apply to row and column separately. x = 320, y = 100 would give offset
    // 32320, visible as column 0 of row 101, and x = -3 would land near the end of row 99, so
    // checking the offset alone would let both through.
    const struct {
        float x;
        float y;
    } cases[] = {{160.0f, -1.0f}, {160.0f, 200.0f}, {-3.0f, 100.0f}, {320.0f, 100.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        auto screen = std::make_unique<platform::FrameBuffer>();
        display::SpriteState sprites;
        sprites.sprites[0].x = c.x;
        sprites.sprites[0].y = c.y;
        sprites.sprites[0].stepsLeft = 5;   // stands still this frame
        display::moveSprite(sprites, 0, *screen);
        EXPECT_EQ(anchorOf(sprites.sprites[0].saveRecord), 0);
        for (std::size_t i = 0; i < platform::frameBufferWindow; ++i) ASSERT_EQ(screen->pixels[i], 0) << i;
    }
}

}   // namespace

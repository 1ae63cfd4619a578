// The chain of flying sprites. Each sprite saves what it covers while it draws and writes it back at
// the start of the next frame, so the screen needs no second buffer and no clearing.
#include "display/Sprites.hpp"

#include <cstring>
#include <span>

#include "display/Positions.hpp"

namespace display {

namespace {
// A pixel up to this value is drawn over; from this value on it is saved. The two meet at 65, which
// is covered and comes back as itself; everything below comes back as background.
constexpr std::uint8_t highestCovered = 0x41;
constexpr std::uint8_t lowestSaved = 0x41;

constexpr std::uint16_t waypointEnd = 0;

// Record layout: anchor word, run-count word, then per run a skip word, a length byte and the bytes.
constexpr std::size_t recordAnchor = 0;
constexpr std::size_t recordRunCount = 2;
constexpr std::size_t recordRuns = 4;
constexpr std::size_t runHeader = 3;

std::uint16_t readWord(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

void writeWord(std::span<std::uint8_t> bytes, std::size_t at, std::uint16_t word) {
    bytes[at] = static_cast<std::uint8_t>(word & 0xFF);
    bytes[at + 1] = static_cast<std::uint8_t>(word >> 8);
}

// Offsets are worked out without 16-bit wrap-around, and a pixel off the visible screen is skipped
// alike in draw and restore, so odd data can neither wrap a sprite round nor leave a trace.
bool onScreen(int offset) { return offset >= 0 && offset < static_cast<int>(platform::visiblePixels); }

void loadWaypoint(Sprite& sprite) {
    const auto& path = data::waypointList;
    std::size_t at = std::size_t{sprite.nextWaypoint} * data::wordsPerWaypoint;
    if (at + data::wordsPerWaypoint > path.size() || path[at] == waypointEnd) {
        sprite.nextWaypoint = 0;
        at = 0;
    }
    const auto targetX = static_cast<std::int16_t>(path[at]);
    const auto targetY = static_cast<std::int16_t>(path[at + 1]);
    // A waypoint of 0 steps would never be reached; it is flown as 1.
    const std::uint16_t steps = path[at + 2] == 0 ? 1 : path[at + 2];
    ++sprite.nextWaypoint;
    sprite.stepsLeft = steps;
    // The step is taken from the position actually reached, so rounding never carries into the next segment.
    sprite.dx = singleQuotient(targetX - static_cast<double>(sprite.x), steps);
    sprite.dy = singleQuotient(targetY - static_cast<double>(sprite.y), steps);
}
}   // namespace

void placeFirstSprite(SpriteState& sprites) {
    sprites.sprites[0].x = data::spawnPoint.x;
    sprites.sprites[0].y = data::spawnPoint.y;
}

void spriteSpawnStep(SpriteState& sprites) {
    if (sprites.activeSprites >= maxSprites) return;
    if (--sprites.spawnCountdown != 0) return;
    sprites.spawnCountdown = spawnPeriodFrames;
    Sprite& added = sprites.sprites[sprites.activeSprites];
    added.x = data::spawnPoint.x;
    added.y = data::spawnPoint.y;
    ++sprites.activeSprites;
}

void restoreSprite(SpriteState& sprites, int index, platform::FrameBuffer& screen) {
    if (index < 0 || index >= maxSprites) return;
    const std::span<const std::uint8_t> record{sprites.sprites[static_cast<std::size_t>(index)].saveRecord.bytes};
    const std::uint16_t anchor = readWord(record, recordAnchor);
    if (anchor == 0) return;   // never drawn
    const std::uint16_t runs = readWord(record, recordRunCount);
    int p = anchor;
    std::size_t at = recordRuns;
    for (std::uint16_t run = 0; run < runs && at + runHeader <= record.size(); ++run) {
        const auto skip = static_cast<std::int16_t>(readWord(record, at));
        const std::uint8_t length = record[at + 2];
        at += runHeader;
        if (at + length > record.size()) break;
        p += skip;
        if (onScreen(p) && onScreen(p + length - 1)) {                    // the whole run is visible, as nearly always
            std::memcpy(screen.pixels + p, record.data() + at, length);   // a record never overlaps the screen
            p += length;
        } else {
            for (std::uint8_t i = 0; i < length; ++i, ++p) {
                if (onScreen(p)) screen.pixels[p] = record[at + i];
            }
        }
        at += length;
    }
}

void moveSprite(SpriteState& sprites, int index, platform::FrameBuffer& screen) {
    if (index < 0 || index >= maxSprites) return;
    Sprite& sprite = sprites.sprites[static_cast<std::size_t>(index)];
    if (--sprite.stepsLeft == 0) loadWaypoint(sprite);

    // Row and column come from the exact sums, before these are narrowed to single precision.
    const double ySum = static_cast<double>(sprite.y) + sprite.dy;
    const double xSum = static_cast<double>(sprite.x) + sprite.dx;
    const int row = nearestPixel(ySum);
    const int column = nearestPixel(xSum);
    sprite.y = toSingle(ySum);
    sprite.x = toSingle(xSum);

    // A position off the screen has no 16-bit anchor that would not wrap round: it is not drawn
    // (anchor 0 leaves the record empty).
    const bool onTheScreen = row >= 0 && row < platform::screenHeight && column >= 0 && column < platform::screenWidth;
    const int anchor = onTheScreen ? row * platform::screenWidth + column : 0;
    drawSprite(static_cast<std::uint16_t>(anchor), sprite.saveRecord, screen);
}

void drawSprite(std::uint16_t anchor, SaveRecord& record, platform::FrameBuffer& screen) {
    const std::span<std::uint8_t> out{record.bytes};
    writeWord(out, recordAnchor, 0);
    writeWord(out, recordRunCount, 0);
    // An anchor of 0 would mark the record empty and the drawing could never be undone: draw nothing.
    if (anchor == 0) return;

    const std::span<const std::uint8_t> image{data::spriteImage};
    const std::uint16_t runs = readWord(image, 0);
    std::size_t in = 2;
    std::size_t at = recordRuns;
    std::uint16_t saved = 0;
    int p = anchor;
    // Only whole runs that fit both the image and the record are drawn, so every drawn pixel is saved.
    for (; saved < runs && in + runHeader <= image.size(); ++saved) {
        const std::uint16_t skip = readWord(image, in);
        const std::uint8_t length = image[in + 2];
        in += runHeader;
        if (in + length > image.size() || at + runHeader + length > out.size()) break;
        writeWord(out, at, skip);
        out[at + 2] = length;
        at += runHeader;
        p += static_cast<std::int16_t>(skip);
        if (onScreen(p) && onScreen(p + length - 1)) {   // the whole run is visible, as nearly always
            std::uint8_t* pixel = screen.pixels + p;
            std::uint8_t* save = out.data() + at;
            const std::uint8_t* ink = image.data() + in;
            for (int i = 0; i < length; ++i) {
                const std::uint8_t under = pixel[i];
                save[i] = under >= lowestSaved ? under : 0;
                if (under <= highestCovered) pixel[i] = ink[i];
            }
            at += length;
            p += length;
        } else {
            for (std::uint8_t i = 0; i < length; ++i, ++p) {
                if (!onScreen(p)) {
                    out[at++] = 0;
                    continue;
                }
                const std::uint8_t under = screen.pixels[p];
                out[at++] = under >= lowestSaved ? under : 0;
                if (under <= highestCovered) screen.pixels[p] = image[in + i];
            }
        }
        in += length;
    }
    writeWord(out, recordRunCount, saved);
    writeWord(out, recordAnchor, anchor);
}

}   // namespace display

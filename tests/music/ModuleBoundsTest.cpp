#include <gtest/gtest.h>

#include <cstring>

#include "PlayerRig.hpp"
#include "SampleModules.hpp"

using namespace musictest;

namespace {

// Starts the first `size` bytes of `image` as a module held in a larger buffer whose bytes from
// `size` on are `filler`, and records every write of a start and 600 ticks.
std::vector<fake::OplWrite> runPrefix(const Bytes& image, std::size_t size, int filler) {
    Bytes buffer(image.size() + 4096, static_cast<std::uint8_t>(filler));
    if (filler < 0) std::memcpy(buffer.data(), image.data(), image.size());
    std::memcpy(buffer.data(), image.data(), size);
    PlayerRig rig;
    music::startModule(rig.player, {buffer.data(), static_cast<std::uint32_t>(size)}, rig.chip, rig.yield);
    for (int t = 0; t < 600; ++t) music::playerTick(rig.player, rig.chip);
    return rig.chip.oplWrites();
}

}   // namespace

TEST(ModuleBounds, TruncatedModulesAreReadNowherePastTheirEnd) {
    // Whatever lies behind the end (the rest of the module, zeros, FFh) the writes are the same.
    const Bytes image = variedModule().build();
    for (std::size_t size = 0; size <= image.size(); ++size) {
        const auto withRest = runPrefix(image, size, -1);
        ASSERT_EQ(withRest, runPrefix(image, size, 0x00)) << "size " << size;
        ASSERT_EQ(withRest, runPrefix(image, size, 0xFF)) << "size " << size;
    }
}

TEST(ModuleBounds, AnEntryCutShortEndsThePatternsEvents) {
    ModuleBuilder m;
    m.speed(1).orders({0, 0}).pattern(0, {{0, {marker(0, 0), marker(1, 0), marker(2, 0)}}});
    Bytes image = m.build();
    image.pop_back();   // channel 2's parameter
    PlayerRig rig;
    ASSERT_TRUE(rig.start(image));
    const Writes first = rig.tick();
    EXPECT_EQ(registersOf(first), (std::vector<std::uint8_t>{0x43, 0x44})) << "the two whole entries play";
    EXPECT_EQ(rig.player.linePointer, 0);
    EXPECT_TRUE(rig.tick(63).empty());
    EXPECT_EQ(registersOf(rig.tick()), (std::vector<std::uint8_t>{0x43, 0x44})) << "and again on the next pass";
}

TEST(ModuleBounds, PatternOffsetsOutsideTheImagePlayNothing) {
    ModuleBuilder m;
    m.speed(1).orders({0, 1}).pattern(1, {{0, {marker(0, 7)}}}).patternOffset(0, 0xFFFF);
    PlayerRig rig;
    ASSERT_TRUE(rig.start(m));
    EXPECT_TRUE(rig.tick(64).empty());
    EXPECT_EQ(markersOf(rig.tick(), 0), std::vector<int>{7});
}

TEST(ModuleBounds, OnlyTheFirst64KiBAreAddressed) {
    // An image larger than 16-bit offsets reach: a line that would run on past 65535 ends there.
    ModuleBuilder m;
    m.speed(1).patternOffset(0, 0xFFFC);
    Bytes image = m.build();
    image.resize(0x10010, 0);
    const Bytes line{0x00, 0x00, 0x00, 0x0C, 0x05};                 // line 0, channel 0, set volume 5 ...
    std::memcpy(image.data() + 0xFFFC, line.data(), line.size());   // ... whose parameter lies at 10000h
    PlayerRig rig;
    ASSERT_TRUE(rig.start(image));
    EXPECT_TRUE(rig.tick(5).empty());
}

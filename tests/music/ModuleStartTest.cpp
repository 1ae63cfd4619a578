/*
 * Checks what starting a module does: the registers it writes, the fields it fills from the
 * header, and the images it refuses. Images come from ModuleBuilder, whose recorded offsets serve
 * as expected values and as places to cut an image short. Refused images are tried both on the
 * layout reader, for the exact fault, and on a player already in use, which must come out
 * unchanged. The last tests follow a jump marker at the head of the order list and restart a
 * module that has been playing.
 */
#include <gtest/gtest.h>

#include <functional>

#include "PlayerRig.hpp"
#include "music/ModuleFormat.hpp"

using namespace musictest;

namespace {

// Compares field by field, so a field added to the player or its channels must be added here too,
// or a refusal could change it unnoticed.
bool samePlayer(const music::PlayerState& a, const music::PlayerState& b) {
    for (std::size_t c = 0; c < a.channels.size(); ++c) {
        const auto& x = a.channels[c];
        const auto& y = b.channels[c];
        if (x.carrierLevel != y.carrierLevel || x.fnumLow != y.fnumLow || x.keyBlock != y.keyBlock ||
            x.toneSlideSpeed != y.toneSlideSpeed || x.toneSlideTarget != y.toneSlideTarget ||
            x.toneSlideActive != y.toneSlideActive || x.pitchSlide != y.pitchSlide || x.volumeSlide != y.volumeSlide) {
            return false;
        }
    }
    return a.instrumentTable == b.instrumentTable && a.module.bytes == b.module.bytes &&
           a.module.size == b.module.size && a.speed == b.speed && a.speedCountdown == b.speedCountdown &&
           a.orderLength == b.orderLength && a.orderList == b.orderList && a.orderPosition == b.orderPosition &&
           a.patternTable == b.patternTable && a.linePointer == b.linePointer && a.line == b.line;
}

ModuleBuilder twoPatterns() {
    ModuleBuilder m;
    m.speed(3)
        .instrument(4, instrumentWithBase(0x10))
        .orders({0, 1})
        .pattern(0, {{0, {noteOn(0, 4, 1, 4)}}})
        .pattern(1, {{5, {noteOn(1, 3, 2)}}});
    return m;
}

}   // namespace

TEST(ModuleStart, WritesTheGlobalRegistersBetweenYields) {
    // A refused module still gets the three global writes; only the number of yields differs.
    for (bool valid : {true, false}) {
        PlayerRig rig;
        ModuleBuilder m = twoPatterns();
        if (!valid) m.version(0x11);
        EXPECT_EQ(rig.start(m), valid);
        // Each write is frame, register, value. The frame goes up with each yield, so one yield
        // comes before each write. Register 0x01 with 0x20 turns on waveform selection.
        const std::vector<fake::OplWrite> expected{{1, 0x01, 0x20}, {2, 0x08, 0x00}, {3, 0xBD, 0x00}};
        EXPECT_EQ(rig.chip.oplWrites(), expected);
        EXPECT_EQ(rig.chip.frame(), valid ? 5 : 4) << "yields";
        // One register write on the ports: address, six status reads, data, twenty-two status reads.
        const std::string oneWrite = "A" + std::string(6, 'S') + "D" + std::string(22, 'S');
        EXPECT_EQ(rig.chip.oplPortTrace(), oneWrite + oneWrite + oneWrite);
    }
}

TEST(ModuleStart, PlacesPlayAtTheFirstPattern) {
    PlayerRig rig;
    ModuleBuilder m = twoPatterns();
    m.description("ABC");
    ASSERT_TRUE(rig.start(m));
    EXPECT_EQ(rig.player.speed, 3);
    EXPECT_EQ(rig.player.orderLength, 2);
    EXPECT_EQ(rig.player.orderList, m.orderListOffset());
    EXPECT_EQ(rig.player.patternTable, m.patternTableOffset());
    EXPECT_EQ(rig.player.linePointer, m.patternDataOffset(0));
    // Slot 3 belongs to instrument 4. The header takes 18 bytes, ABC with its 00h takes 4, and the
    // instrument number 1, so its bytes begin at 23.
    EXPECT_EQ(rig.player.instrumentTable[3], 18 + 4 + 1) << "after the description's 00h and the number";
    EXPECT_EQ(rig.player.orderPosition, 0);
    EXPECT_EQ(rig.player.speedCountdown, 0);
    EXPECT_EQ(rig.player.line, 0);
}

TEST(ModuleStart, ReadsTheHeaderFlags) {
    struct Case {
        const char* name;
        std::function<void(ModuleBuilder&)> make;
        std::uint8_t speed;
        std::uint16_t firstInstrument;   // offset of instrument 1's bytes
    };
    // The first 18 bytes are signature, version and flags, and the last 1 is the instrument
    // number. HELLO with its 00h adds 6 between them; an empty description adds only its 00h.
    // Flags 0x61 leave speed 1 once bits 5 and 6 are dropped.
    const Case cases[] = {
        {"flags 85h, description", [](ModuleBuilder& m) { m.flags(0x85).description("HELLO"); }, 5, 18 + 6 + 1},
        {"flags 06h, no description", [](ModuleBuilder& m) { m.flags(0x06); }, 6, 18 + 1},
        {"empty description", [](ModuleBuilder& m) { m.flags(0x82).description(""); }, 2, 19 + 1},
        {"speed 0", [](ModuleBuilder& m) { m.flags(0x00); }, 0, 18 + 1},
        {"bits 5 and 6 ignored", [](ModuleBuilder& m) { m.flags(0x61); }, 1, 18 + 1},
    };
    for (const Case& c : cases) {
        PlayerRig rig;
        ModuleBuilder m;
        m.instrument(1, instrumentWithBase(0x40));
        // Runs after the instrument is added, which is harmless to the layout because build()
        // places the parts in file order, not call order.
        c.make(m);
        ASSERT_TRUE(rig.start(m)) << c.name;
        EXPECT_EQ(rig.player.speed, c.speed) << c.name;
        EXPECT_EQ(rig.player.instrumentTable[0], c.firstInstrument) << c.name;
    }
}

TEST(ModuleStart, InstrumentList) {
    PlayerRig rig;
    ModuleBuilder m;
    // Numbers above 31 cannot be named by a note: skipped, and the list goes on after them.
    m.instrument(7, instrumentWithBase(0x10))
        .instrument(40, instrumentWithBase(0x20))
        .instrument(7, instrumentWithBase(0x30))
        .instrument(31, instrumentWithBase(0x50));
    const Bytes image = m.build();
    ASSERT_TRUE(rig.start(image));
    // Slot number is instrument number minus 1. An instrument's first byte equals its base, so the
    // byte found at the offset tells which of the two entries for 7 was kept.
    EXPECT_EQ(rig.image[rig.player.instrumentTable[6]], 0x30) << "the last entry for a number wins";
    EXPECT_EQ(rig.image[rig.player.instrumentTable[30]], 0x50);
    int defined = 0;
    // Offset 0 means undefined. Numbers 7 and 31 count, the repeated 7 counts once and 40 not at
    // all.
    for (auto offset : rig.player.instrumentTable) defined += offset != 0;
    EXPECT_EQ(defined, 2);

    ModuleBuilder other;
    other.instrument(2, instrumentWithBase(0x60));
    ASSERT_TRUE(rig.start(other));
    EXPECT_EQ(rig.player.instrumentTable[6], 0) << "instruments of the earlier module are gone";
    EXPECT_NE(rig.player.instrumentTable[1], 0);
}

TEST(ModuleStart, RefusalLeavesTheStateUntouched) {
    const Bytes good = twoPatterns().build();
    ModuleBuilder describedBuilder = twoPatterns();
    describedBuilder.description("XYZ");
    const Bytes described = describedBuilder.build();
    // Cuts a copy of the image, so the shared one stays whole for the other cases.
    auto truncated = [](Bytes b, std::size_t size) {
        b.resize(size);
        return b;
    };
    auto changed = [](Bytes b, std::size_t at, std::uint8_t value) {
        b[at] = value;
        return b;
    };
    ModuleBuilder noOrders;
    noOrders.orders({});
    ModuleBuilder probe = twoPatterns();
    // Built only to learn the offsets; its layout is the same as that of good.
    probe.build();
    struct Case {
        const char* name;
        Bytes image;
        music::ModuleFault fault;
    };
    // Each cut falls just inside the part it names. 18 + 5 leaves an instrument number and four of
    // its eleven bytes; 18 + 12 leaves the whole instrument without the closing 0; 18 + 13 has
    // that 0 but no order length. Size 20 of the described image keeps XY and loses the rest.
    const Case cases[] = {
        {"empty image", {}, music::ModuleFault::signature},
        {"signature", changed(good, 3, '!'), music::ModuleFault::signature},
        {"version", changed(good, 16, 0x20), music::ModuleFault::version},
        {"three bytes", truncated(good, 3), music::ModuleFault::signature},
        {"no version byte", truncated(good, 16), music::ModuleFault::header},
        {"no flags byte", truncated(good, 17), music::ModuleFault::header},
        {"description without end", truncated(described, 20), music::ModuleFault::description},
        {"instrument cut short", truncated(good, 18 + 5), music::ModuleFault::instruments},
        {"no end of instruments", truncated(good, 18 + 12), music::ModuleFault::instruments},
        {"no order length", truncated(good, 18 + 13), music::ModuleFault::orderList},
        {"order length 0", noOrders.build(), music::ModuleFault::emptyOrderList},
        {"orders cut short", truncated(good, probe.orderListOffset() + 1), music::ModuleFault::orderList},
        {"pattern table cut short", truncated(good, probe.patternTableOffset() + 63), music::ModuleFault::patternTable},
    };
    for (const Case& c : cases) {
        music::ModuleLayout layout;
        EXPECT_EQ(music::readModuleLayout({c.image.data(), static_cast<std::uint32_t>(c.image.size())}, layout),
                  c.fault)
            << c.name;
        PlayerRig rig;
        ASSERT_TRUE(rig.start(good));
        // Four ticks at speed 3 carry the player past its first line, so a refusal that reset the
        // counters would show in the comparison.
        rig.tick(4);
        const music::PlayerState before = rig.player;
        EXPECT_FALSE(rig.start(c.image)) << c.name;
        EXPECT_TRUE(samePlayer(rig.player, before)) << c.name;
    }
    // The signature's bytes 4..15 are not tested.
    PlayerRig rig;
    // Also shows that the rig accepts an image whose signature differs only in its later bytes.
    EXPECT_TRUE(rig.start(changed(changed(good, 4, 'x'), 15, 0)));
}

TEST(ModuleStart, AFirstJumpMarkerIsFollowed) {
    PlayerRig rig;
    ModuleBuilder m;
    // 0x82 has bit 7 set, which makes it a jump to position 2. The entry there is 1, so pattern 1
    // plays; pattern 0 has no data, and playing it would give no marker.
    m.orders({0x82, 0, 1}).pattern(1, {{0, {marker(0, 9)}}});
    ASSERT_TRUE(rig.start(m));
    EXPECT_EQ(rig.player.orderPosition, 2);
    EXPECT_EQ(markersOf(rig.tick(), 0), std::vector<int>{9});
}

TEST(ModuleStart, StartingAgainRestartsButKeepsTheChannels) {
    PlayerRig rig;
    ModuleBuilder m;
    m.speed(1)
        .instrument(1, instrumentWithBase(0x10))
        .orders({0, 1})
        .pattern(0, {{0, {noteOn(2, 4, 9, 1, 0x3, 7)}}, {1, {noteOn(2, 4, 9, 1, 0x1, 3)}}});
    ASSERT_TRUE(rig.start(m));
    // At speed 1 a tick is a line, so 70 ticks pass the 64 lines of pattern 0 and leave the order
    // position and line away from 0 before the restart.
    rig.tick(70);
    const music::ChannelState channel = rig.player.channels[2];
    ASSERT_TRUE(rig.start(rig.image));
    EXPECT_EQ(rig.player.orderPosition, 0);
    EXPECT_EQ(rig.player.line, 0);
    EXPECT_EQ(rig.player.speedCountdown, 0);
    EXPECT_EQ(rig.player.channels[2].keyBlock, channel.keyBlock);
    EXPECT_EQ(rig.player.channels[2].fnumLow, channel.fnumLow);
    EXPECT_EQ(rig.player.channels[2].toneSlideSpeed, 7);
    EXPECT_EQ(rig.player.channels[2].carrierLevel, channel.carrierLevel);
}

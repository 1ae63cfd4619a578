/*
 * Checks how one channel entry turns into chip register writes and into the channel state kept
 * beside them. A NoteRig starts a player on the recording fake with two known instruments, passes
 * a single entry to music::playNote and returns the writes that call caused. The lists are
 * compared element by element, so the order of the writes is under test as well as their values.
 * Later tests read the state such calls leave in the channel, and the last one drives setPitch and
 * getPitch directly to check that they agree along the pitch scale.
 */
#include <gtest/gtest.h>

#include "PlayerRig.hpp"

using namespace musictest;

namespace {

// A module defining instruments 5 (bytes 10h..1Ah) and 19 (bytes 70h..7Ah); 7 is left undefined.
struct NoteRig : PlayerRig {
    NoteRig() {
        ModuleBuilder m;
        m.instrument(5, instrumentWithBase(0x10)).instrument(19, instrumentWithBase(0x70));
        // start moves the built bytes into the rig's image, so the builder can end with this
        // constructor.
        start(m);
        chip.clearLogs();
    }
    Writes playNote(int channel, int note, int instrumentEffect, int parameter = 0) {
        chip.clearLogs();
        music::playNote(player, static_cast<std::uint8_t>(channel), static_cast<std::uint8_t>(note),
                        static_cast<std::uint8_t>(instrumentEffect), static_cast<std::uint8_t>(parameter), chip);
        return writes();
    }
};

}   // namespace

TEST(Notes, ChannelEntriesBecomeRegisterWrites) {
    // Even instrument bytes go to the carrier and odd ones to the modulator, carrier registers
    // being 3 higher: byte 0 (10h) lands in 2Ch and byte 1 (11h) in 29h. Byte 8 comes last, in the
    // channel's C4h.
    const Writes instrument5OnChannel4{{0x29, 0x11}, {0x2C, 0x10}, {0x49, 0x13}, {0x4C, 0x12},
                                       {0x69, 0x15}, {0x6C, 0x14}, {0x89, 0x17}, {0x8C, 0x16},
                                       {0xE9, 0x1A}, {0xEC, 0x19}, {0xC4, 0x18}};
    // 0Dh is the old keyBlock 2Dh without its key-on bit 20h. The release has to precede the
    // instrument's registers, and the new pitch and key-on follow them.
    Writes withInstrument{{0xB4, 0x0D}};
    withInstrument.insert(withInstrument.end(), instrument5OnChannel4.begin(), instrument5OnChannel4.end());
    withInstrument.insert(withInstrument.end(), {{0xA4, 0x41}, {0xB4, 0x32}});
    Writes releaseAndLoad{{0xB4, 0x0D}};
    releaseAndLoad.insert(releaseAndLoad.end(), instrument5OnChannel4.begin(), instrument5OnChannel4.end());

    struct Case {
        const char* name;
        int note, instrumentEffect, parameter;
        Writes expected;
    };
    // Channel 4, whose note was on at block 3 (keyBlock 2Dh).
    const Case cases[] = {
        {"note without instrument", 0x49, 0x00, 0, {{0xB4, 0x0D}, {0xA4, 0x41}, {0xB4, 0x32}}},
        {"note with instrument", 0x49, 0x50, 0, withInstrument},
        {"undefined instrument loads nothing", 0x49, 0x70, 0, {{0xB4, 0x0D}, {0xA4, 0x41}, {0xB4, 0x32}}},
        {"key off", 0x0F, 0x00, 0, {{0xB4, 0x0D}}},
        {"key off loading an instrument", 0x0F, 0x50, 0, releaseAndLoad},
        {"note value 0 with octave bits", 0x40, 0x50, 0, releaseAndLoad},
        {"note value 13", 0x4D, 0x00, 0, {{0xB4, 0x0D}}},
        {"note value 14", 0x4E, 0x00, 0, {{0xB4, 0x0D}}},
        {"no note: instrument bits ignored, effect acts", 0x00, 0x5C, 20, {{0x4C, 0x2B}}},
        {"tone slide target plays nothing", 0x3A, 0x53, 0, {}},
        {"tone slide to an unused note does nothing", 0x3D, 0x53, 9, {}},
        {"effect after the note", 0x49, 0x0C, 63, {{0xB4, 0x0D}, {0xA4, 0x41}, {0xB4, 0x32}, {0x4C, 0x00}}},
    };
    for (const Case& c : cases) {
        // A fresh rig for each case keeps one case's channel state out of the next.
        NoteRig rig;
        rig.player.channels[4].keyBlock = 0x2D;
        EXPECT_EQ(rig.playNote(4, c.note, c.instrumentEffect, c.parameter), c.expected) << c.name;
    }
}

TEST(Notes, ShadowsFollowTheWrites) {
    NoteRig rig;
    rig.playNote(4, 0x49, 0x50);
    const music::ChannelState& channel = rig.player.channels[4];
    EXPECT_EQ(channel.fnumLow, 0x41);
    EXPECT_EQ(channel.keyBlock, 0x32);
    EXPECT_EQ(channel.carrierLevel, 0x12) << "the instrument's byte 2";
    // Pitch is block * 344 + F-number - 342. Here 32h holds block 4 and the high bits 2, so the
    // F-number is 241h = 577 and the pitch 4 * 344 + 577 - 342 = 1611.
    EXPECT_EQ(music::getPitch(channel), 1611);

    // Bit 7 of the note byte is bit 4 of the instrument number: 8Fh with 30h is instrument 19.
    EXPECT_EQ(rig.playNote(0, 0x8F, 0x30), (Writes{{0xB0, 0x00},
                                                   {0x20, 0x71},
                                                   {0x23, 0x70},
                                                   {0x40, 0x73},
                                                   {0x43, 0x72},
                                                   {0x60, 0x75},
                                                   {0x63, 0x74},
                                                   {0x80, 0x77},
                                                   {0x83, 0x76},
                                                   {0xE0, 0x7A},
                                                   {0xE3, 0x79},
                                                   {0xC0, 0x78}}));
    EXPECT_EQ(rig.player.channels[0].carrierLevel, 0x72);
}

TEST(Notes, ToneSlideTargetIsSetNotPlayed) {
    NoteRig rig;
    music::ChannelState& channel = rig.player.channels[4];
    channel.toneSlideSpeed = 9;
    rig.playNote(4, 0x3A, 0x53, 0);
    EXPECT_EQ(channel.toneSlideTarget, 1301);
    EXPECT_EQ(channel.toneSlideActive, 1);
    EXPECT_EQ(channel.toneSlideSpeed, 9) << "parameter 0 keeps the speed";
    EXPECT_EQ(channel.carrierLevel, 0) << "instrument 5 not loaded";
    rig.playNote(4, 0x3A, 0x53, 12);
    EXPECT_EQ(channel.toneSlideSpeed, 12);
}

// Each block covers 344 pitch steps, F-numbers 342 to 685. Pitch 1032 is 3 * 344, so it becomes
// block 3 with F-number 342 (156h): B3h gets 0Ch + 01h plus the kept key-on bit, A3h gets 56h.
TEST(Pitch, SetPitchWritesBlockBeforeFrequency) {
    struct Case {
        std::uint16_t pitch;
        std::uint8_t keyBlockBefore;
        Writes expected;
    };
    const Case cases[] = {
        {1032, 0x2A, {{0xB3, 0x2D}, {0xA3, 0x56}}},   // one step up from block 2, F-number 685; key-on kept
        {1031, 0x0D, {{0xB3, 0x0A}, {0xA3, 0xAD}}},
        {344 * 5, 0x20, {{0xB3, 0x35}, {0xA3, 0x56}}},   // note 12 of octave 4 as read back: block 5, F-number 342
        {0, 0x00, {{0xB3, 0x01}, {0xA3, 0x56}}},
        {2751, 0x00, {{0xB3, 0x1E}, {0xA3, 0xAD}}},
        // Off the scale: clamped to its ends, never into the key-on bit.
        {2752, 0x00, {{0xB3, 0x1E}, {0xA3, 0xAD}}},
        {9000, 0x20, {{0xB3, 0x3E}, {0xA3, 0xAD}}},
        {0xFFF0, 0x20, {{0xB3, 0x21}, {0xA3, 0x56}}},
    };
    for (const Case& c : cases) {
        PlayerRig rig;
        music::ChannelState channel;
        channel.keyBlock = c.keyBlockBefore;
        music::setPitch(channel, 3, c.pitch, rig.chip);
        EXPECT_EQ(rig.writes(), c.expected) << c.pitch;
        // Pitches from 8000h up count as below zero and read back as 0; other values past the top
        // read back as 2751, which is 7 * 344 + 343.
        EXPECT_EQ(music::getPitch(channel), std::min<int>(c.pitch >= 0x8000 ? 0 : c.pitch, 2751)) << c.pitch;
    }
    music::ChannelState fresh;
    EXPECT_EQ(music::getPitch(fresh), static_cast<std::uint16_t>(0 - 342)) << "a channel that never played";
}

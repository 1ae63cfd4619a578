#include <gtest/gtest.h>

#include <cmath>

#include "audio/PianoRoll.hpp"

namespace {

using audio::PianoRoll;

TEST(PianoRoll, NotesComeFromKeyEdgesAndPitchFromFNumberAndBlock) {
    std::vector<audio::RollNote> notes;
    audio::NoteDecoder roll([&notes](const audio::RollNote& note) { notes.push_back(note); });
    roll.write(0, 0xA0, 0x41);
    roll.write(0, 0xB0, 0x32);    // F 577, block 4, key on: 437.7 Hz
    roll.write(4, 0xA0, 0x60);    // F 608: a slide continues the note at a new pitch
    roll.write(8, 0xB0, 0x12);    // key off
    roll.write(8, 0xB0, 0x32);    // and on again in the same tick: a new note
    roll.write(12, 0xB3, 0x2C);   // channel 3 keyed with F-number 0, which cannot sound,
    roll.write(12, 0xA3, 0x00);
    roll.write(14, 0xA3, 0x44);   // until it gets one
    roll.write(20, 0xBD, 0x30);   // rhythm mode, bass drum: a note on channel 6 from its F-number
    roll.write(20, 0xA6, 0x00);
    roll.write(20, 0xB6, 0x09);
    roll.end(30);
    ASSERT_EQ(notes.size(), 5u);
    EXPECT_EQ(notes[0].channel, 0);
    EXPECT_EQ(notes[0].start, 0u);
    EXPECT_EQ(notes[0].end, 4u);
    EXPECT_NEAR(notes[0].semitone, 69 + 12 * std::log2(437.72 / 440), 0.01);
    EXPECT_TRUE(notes[0].struck);
    EXPECT_EQ(notes[1].start, 4u);
    EXPECT_FALSE(notes[1].struck);
    EXPECT_GT(notes[1].semitone, notes[0].semitone);
    EXPECT_EQ(notes[1].end, 8u);
    // The rest sound until the end, listed by channel.
    EXPECT_EQ(notes[2].channel, 0);
    EXPECT_EQ(notes[2].start, 8u);
    EXPECT_EQ(notes[2].end, 30u);
    EXPECT_TRUE(notes[2].struck);
    EXPECT_EQ(notes[3].channel, 3);
    EXPECT_EQ(notes[3].start, 14u);
    EXPECT_TRUE(notes[3].struck);
    EXPECT_EQ(notes[4].channel, 6);
    EXPECT_EQ(notes[4].start, 20u);
}

TEST(PianoRoll, DrawsAPngAcrossTheTune) {
    PianoRoll roll(128 * 6);
    for (std::uint32_t line = 0; line < 128; ++line) roll.markLine(line * 6, line);
    roll.write(0, 0xA0, 0x41);
    roll.write(0, 0xB0, 0x32);
    roll.end();
    const std::vector<std::uint8_t> png = roll.png();
    ASSERT_GT(png.size(), 24u);
    EXPECT_EQ(png[1], 'P');
    const auto width = png[16] << 24 | png[17] << 16 | png[18] << 8 | png[19];
    EXPECT_EQ(width, 128 * 6 * 2 + 12);   // two pixels a tick and the margins
}

TEST(PianoRoll, ALongTuneIsScaledToAPictureOfBoundedSize) {
    // A year of ticks: the notes and lines are drawn as they come, into at most 16,000 columns.
    constexpr std::uint64_t ticks = 1'000'000'000;
    PianoRoll roll(ticks);
    for (std::uint64_t tick = 0; tick < ticks; tick += ticks / 1000) {
        roll.markLine(tick, static_cast<std::uint32_t>(tick / 6));
        roll.write(tick, 0xA0, 0x41);
        roll.write(tick, 0xB0, 0x32);
        roll.write(tick + 3, 0xB0, 0x12);
    }
    roll.end();
    const std::vector<std::uint8_t> png = roll.png();
    ASSERT_GT(png.size(), 24u);
    const auto width = png[16] << 24 | png[17] << 16 | png[18] << 8 | png[19];
    const auto height = png[20] << 24 | png[21] << 16 | png[22] << 8 | png[23];
    EXPECT_EQ(width, 16'000 + 12);
    EXPECT_EQ(height, (85 - 47) * 5 + 12);   // three octaves and a semitone either side
}

}   // namespace

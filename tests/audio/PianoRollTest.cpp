#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "audio/FadeWatch.hpp"
#include "audio/PianoRoll.hpp"
#include "audio/Timeline.hpp"

namespace {

using audio::PianoRoll;

// The order position a line starts a pattern at, if it does.
std::optional<std::uint16_t> startOf(bool starts, std::uint32_t position = 0) {
    return starts ? std::optional<std::uint16_t>(static_cast<std::uint16_t>(position)) : std::nullopt;
}

TEST(PianoRoll, NotesComeFromKeyEdgesAndPitchFromFNumberAndBlock) {
    std::vector<audio::RollNote> notes;
    std::vector<audio::RollHit> hits;
    audio::NoteDecoder roll([&notes](const audio::RollNote& note) { notes.push_back(note); }, audio::chipMasterClockHz,
                            false, [&hits](const audio::RollHit& hit) { hits.push_back(hit); });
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
    // A hit a key-on: the slide belongs to the first; only the rhythm key's is a rhythm-mode drum.
    ASSERT_EQ(hits.size(), 4u);
    EXPECT_EQ(hits[0].end, 8u);
    EXPECT_GT(hits[0].semitone, 67.0);
    EXPECT_EQ(hits[0].drop, 0.0);
    EXPECT_FALSE(hits[2].rhythm);
    EXPECT_TRUE(hits[3].rhythm);
}

TEST(PianoRoll, DrawsAPngAcrossTheTune) {
    PianoRoll roll(128 * 6);
    for (std::uint32_t line = 0; line < 128; ++line)
        roll.markLine(line * 6, line % 64, startOf(line % 64 == 0, line / 64));
    roll.write(0, 0xA0, 0x41);
    roll.write(0, 0xB0, 0x32);
    roll.end();
    const std::vector<std::uint8_t> png = roll.png();
    ASSERT_GT(png.size(), 24u);
    EXPECT_EQ(png[1], 'P');
    const auto width = png[16] << 24 | png[17] << 16 | png[18] << 8 | png[19];
    EXPECT_EQ(width, 128 * 6 * 2 + 12);   // two pixels a tick and the margins
}

std::array<std::uint8_t, 3> pixelAt(const PianoRoll::Image& image, int x, int y) {
    const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) + x) * 3;
    return {image.rgb[at], image.rgb[at + 1], image.rgb[at + 2]};
}

// The rows of column x under the legend and the headers drawn in `colour`.
std::vector<int> rowsIn(const PianoRoll::Image& image, int x, std::array<std::uint8_t, 3> colour) {
    std::vector<int> rows;
    for (int y = 28; y < image.height; ++y) {
        if (pixelAt(image, x, y) == colour) rows.push_back(y);
    }
    return rows;
}

TEST(PianoRoll, LinesMarkEachPatternStartAndTheBeatsAndBarsCountedFromIt) {
    struct Case {
        const char* what;
        audio::RollMetre metre;
        std::uint32_t patternLines;
        // The line down the roll at each of a pattern's first lines: P pattern start, B bar, b beat.
        std::string lines;
    };
    const Case cases[] = {
        {"no metre: pattern starts alone", {}, 64, "P..............................."},
        {"common time", {4, 16}, 64, "P...b...b...b...B...b...b...b...B"},
        {"a waltz in 48-line patterns", {2, 6}, 48, "P.b.b.B.b.b.B.b.b.B"},
        {"six-eight: a bar that does not divide 64", {6, 12}, 64, "P.....b.....B.....b.....B"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        // Two patterns at a tick a line, two pixels a tick after the margin.
        PianoRoll roll(2 * test.patternLines + 1);
        roll.setMetre(test.metre);
        for (std::uint32_t tick = 0; tick < 2 * test.patternLines; ++tick)
            roll.markLine(tick, tick % test.patternLines, startOf(tick % test.patternLines == 0));
        roll.end();
        const PianoRoll::Image image = roll.image();
        const int y = 29;   // a row of the notes off every C's line
        const auto drawn = [&](std::uint32_t tick) {
            const std::array<std::uint8_t, 3> colour = pixelAt(image, 6 + 2 * static_cast<int>(tick), y);
            for (int kind = 1; kind <= 3; ++kind) {
                if (colour == audio::rollLineColour(kind)) return "bBP"[kind - 1];
            }
            return '.';
        };
        for (const std::uint32_t pattern : {0u, test.patternLines}) {
            std::string lines;
            for (std::uint32_t line = 0; line < test.lines.size(); ++line) lines += drawn(pattern + line);
            EXPECT_EQ(lines, test.lines);
        }
    }
    // Each line stands out more than the one below it, and a beat more than an octave's C line.
    const auto lightness = [](std::array<std::uint8_t, 3> c) { return c[0] + c[1] + c[2]; };
    EXPECT_LT(lightness(audio::rollLineColour(1)), lightness(audio::rollLineColour(2)));
    EXPECT_LT(lightness(audio::rollLineColour(2)), lightness(audio::rollLineColour(3)));
}

TEST(PianoRoll, EachPatternStartWithRoomForItIsLabelled) {
    // Patterns start at ticks 0, 100 and 104 (too close to the last for a label of its own) and 200.
    PianoRoll roll(300);
    roll.namePatterns({"intro", "verse", "fill", "chorus"});
    std::uint16_t position = 0;
    for (const std::uint64_t tick : {0, 100, 104, 200}) roll.markLine(tick, 0, position++);
    roll.write(0, 0xA0, 0x41);
    roll.write(0, 0xB0, 0x32);
    roll.end();
    const PianoRoll::Image image = roll.image();
    // The header band's lettering, in columns from each start's line to the next one's.
    const auto inked = [&image](int fromX, int toX) {
        int pixels = 0;
        for (int y = 17; y < 24; ++y) {
            for (int x = fromX; x < toX; ++x)
                pixels += pixelAt(image, x, y) == std::array<std::uint8_t, 3>{215, 215, 225};
        }
        return pixels;
    };
    const int start[] = {6, 206, 214, 406};
    EXPECT_GT(inked(start[0], start[1]), 0);
    EXPECT_GT(inked(start[1], start[2] + 3), 0);       // "1 VERSE 0:02" runs on past the fill's line
    EXPECT_EQ(inked(start[2] + 1, start[2] + 4), 0);   // no label begins at the fill
    EXPECT_GT(inked(start[3], image.width), 0);
    // "C4" over its line, at the left and again at each labelled start, in the labels' grey.
    const auto labels = [&image](int fromX, int toX) {
        int pixels = 0;
        for (int y = 28; y < image.height; ++y) {
            for (int x = fromX; x < toX; ++x)
                pixels += pixelAt(image, x, y) == std::array<std::uint8_t, 3>{125, 125, 150};
        }
        return pixels;
    };
    EXPECT_GT(labels(start[0], start[0] + 20), 0);
    EXPECT_GT(labels(start[1], start[1] + 20), 0);
    EXPECT_GT(labels(start[3], start[3] + 20), 0);
}

TEST(PianoRoll, OverlappingChannelsBothShowAndOnlyAStruckNoteStandsApart) {
    // Channels 0 and 5 play A4 together until tick 8; channel 0 slides up at tick 10 and is struck
    // again at tick 20. Column x shows tick (x - 6) / 2.
    PianoRoll roll(40);
    roll.nameChannels({"a lead with a long name"});
    for (const std::uint8_t channel : {0, 5}) {
        roll.write(0, static_cast<std::uint8_t>(0xA0 + channel), 0x41);
        roll.write(0, static_cast<std::uint8_t>(0xB0 + channel), 0x32);
    }
    roll.write(8, 0xB5, 0x12);
    roll.write(10, 0xA0, 0x60);
    roll.write(20, 0xB0, 0x12);
    roll.write(20, 0xB0, 0x32);
    roll.end();
    const PianoRoll::Image image = roll.image();
    const std::vector<int> shared0 = rowsIn(image, 12, audio::rollColour(0));
    const std::vector<int> shared5 = rowsIn(image, 12, audio::rollColour(5));
    EXPECT_FALSE(shared0.empty());
    EXPECT_FALSE(shared5.empty());
    EXPECT_EQ(shared0.size() + shared5.size(), 3u);
    // The slide joins its first pitch without a gap; the note struck at tick 20 leaves one before it.
    EXPECT_EQ(rowsIn(image, 25, audio::rollColour(0)).size(), 3u);
    EXPECT_EQ(rowsIn(image, 45, audio::rollColour(0)).size(), 0u);
    EXPECT_EQ(rowsIn(image, 44, audio::rollColour(0)).size(), 3u);
    // The picture is wide enough for the legend, however short the run.
    EXPECT_GT(image.width, 6 + 26 * 8);
}

TEST(PianoRoll, AQuieterStretchIsDrawnDimmerAndATailDimmestAndThin) {
    // A4 on channel 0 from tick 0, heard at half loudness from tick 4, released at tick 10 and
    // silent from tick 14.
    PianoRoll roll(40, audio::chipMasterClockHz, true);
    using audio::Loudness;
    audio::RollLoudness loudness{};
    loudness.fill({Loudness::full, Loudness::full});
    roll.write(0, 0xA0, 0x41);
    roll.write(0, 0xB0, 0x32);
    roll.heard(1, loudness);
    loudness[0].now = Loudness::half;
    roll.heard(4, loudness);
    roll.write(10, 0xB0, 0x12);
    loudness[0].now = Loudness::silent;
    roll.heard(14, loudness);
    roll.end();
    const PianoRoll::Image image = roll.image();
    EXPECT_EQ(rowsIn(image, 6 + 2 * 2, audio::rollColour(0)).size(), 3u);
    EXPECT_EQ(rowsIn(image, 6 + 2 * 6, audio::rollColour(0, Loudness::half)).size(), 3u);
    EXPECT_EQ(rowsIn(image, 6 + 2 * 12, audio::rollColour(0, Loudness::quiet)).size(), 1u);
    EXPECT_TRUE(rowsIn(image, 6 + 2 * 15, audio::rollColour(0, Loudness::quiet)).empty());
}

TEST(PianoRoll, ALongTuneIsScaledToAPictureOfBoundedSize) {
    // A year of ticks: the notes and lines are drawn as they come, into at most 16,000 columns.
    constexpr std::uint64_t ticks = 1'000'000'000;
    PianoRoll roll(ticks);
    for (std::uint64_t tick = 0; tick < ticks; tick += ticks / 1000) {
        roll.markLine(tick, static_cast<std::uint32_t>(tick / 6 % 64), startOf(tick == 0));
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
    EXPECT_EQ(height, 22 + (85 - 47) * 5 + 12);   // the legend and headers, three octaves and a semitone either side
}

// Register writes by tick, played to a decoder as retrace-play plays them: each tick's writes two chip
// samples apart from the start of its retrace, and, when listening, the roll's chip asked at each tick
// which channels it still hears.
struct Write {
    std::uint64_t tick;
    std::uint8_t reg, value;
};

struct Decoded {
    std::vector<audio::RollNote> notes;
    std::vector<audio::RollHit> hits;
};

Decoded decode(const std::vector<Write>& writes, std::uint64_t endTick, bool listening) {
    Decoded out;
    audio::NoteDecoder decoder([&out](const audio::RollNote& note) { out.notes.push_back(note); },
                               audio::chipMasterClockHz, listening,
                               [&out](const audio::RollHit& hit) { out.hits.push_back(hit); });
    audio::FadeWatch fades;
    audio::WriteClock clock;
    std::size_t next = 0;
    for (std::uint64_t tick = 0; tick < endTick; ++tick) {
        if (listening) decoder.heard(tick, fades.heardAt(audio::chipSampleAtRetrace(2 * tick)));
        for (std::uint32_t index = 0; next < writes.size() && writes[next].tick == tick; ++next, ++index) {
            fades.write(clock.place(2 * tick, index), writes[next].reg, writes[next].value);
            decoder.write(tick, writes[next].reg, writes[next].value);
        }
    }
    decoder.end(endTick);
    return out;
}

// Channel 0 as one operator pair: a silent modulator (FM) and a carrier with these envelope bytes
// (20h mode, 60h attack/decay, 80h sustain/release), keyed on with A4 at tick 0 and off at `offTick`.
std::vector<Write> noteOnChannel0(std::uint8_t mode, std::uint8_t attackDecay, std::uint8_t sustainRelease,
                                  std::uint64_t offTick) {
    return {{0, 0x20, 0x01}, {0, 0x40, 0x3F}, {0, 0x60, 0xFF},        {0, 0x80, 0x0F},
            {0, 0x23, mode}, {0, 0x43, 0x00}, {0, 0x63, attackDecay}, {0, 0x83, sustainRelease},
            {0, 0xC0, 0x00}, {0, 0xA0, 0x41}, {0, 0xB0, 0x32},        {offTick, 0xB0, 0x12}};
}

TEST(PianoRoll, ANoteEndsWhereTheChipFallsSilent) {
    struct Case {
        const char* what;
        std::vector<Write> writes;
        bool listening;
        // The stretches drawn: the held note, then the released tail (0 for none); and the hit.
        std::uint64_t heldUntil, tailUntilAtLeast, tailUntilAtMost;
        bool fellSilent;
    };
    const Case cases[] = {
        // Decay 9 falls 30 dB in about 40 ms: gone within two ticks, long before the key-off.
        {"percussive", noteOnChannel0(0x01, 0xF9, 0x09, 100), true, 2, 0, 0, true},
        {"percussive, no chip", noteOnChannel0(0x01, 0xF9, 0x09, 100), false, 100, 0, 0, false},
        // Decay 13 is gone before the chip is next heard: the hit is drawn for its one tick.
        {"a hit shorter than a tick", noteOnChannel0(0x01, 0xFD, 0x0D, 100), true, 1, 0, 0, true},
        // Held at full, released at tick 20 with release 7 (30 dB in about 150 ms): a tail of about 5 ticks.
        {"sustained", noteOnChannel0(0x21, 0xF0, 0x07, 20), true, 20, 24, 27, false},
        {"sustained, no chip", noteOnChannel0(0x21, 0xF0, 0x07, 20), false, 20, 0, 0, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        const Decoded decoded = decode(test.writes, 200, test.listening);
        // The note may be drawn in several stretches as it grows quieter: where the held part and the tail end.
        ASSERT_FALSE(decoded.notes.empty());
        EXPECT_EQ(decoded.notes[0].start, 0u);
        EXPECT_TRUE(decoded.notes[0].struck);
        std::uint64_t heldEnd = 0, tailStart = 0, tailEnd = 0;
        for (const audio::RollNote& note : decoded.notes) {
            if (!note.tail) {
                EXPECT_EQ(tailEnd, 0u);
                heldEnd = note.end;
                continue;
            }
            EXPECT_FALSE(note.struck);
            if (tailEnd == 0) tailStart = note.start;
            tailEnd = note.end;
        }
        EXPECT_LE(heldEnd, test.heldUntil);
        EXPECT_GE(heldEnd, test.heldUntil <= 2 ? 1u : test.heldUntil);
        if (test.tailUntilAtLeast != 0) {
            EXPECT_EQ(tailStart, test.heldUntil);
            EXPECT_GE(tailEnd, test.tailUntilAtLeast);
            EXPECT_LE(tailEnd, test.tailUntilAtMost);
        } else {
            EXPECT_EQ(tailEnd, 0u);
        }
        ASSERT_EQ(decoded.hits.size(), 1u);
        EXPECT_EQ(decoded.hits[0].end, decoded.notes.back().end);
        EXPECT_EQ(decoded.hits[0].fellSilent, test.fellSilent);
    }
}

TEST(PianoRoll, AVolumeFadeEndsANote30dBUnderTheChannelsLoudestAndASwellBringsOneIn) {
    using audio::Loudness;
    struct Stretch {
        std::uint64_t start, end;
        Loudness loudness;
        bool struck;
    };
    struct Case {
        const char* what;
        std::vector<Write> writes;   // after a sustained A4 keyed at full on tick 0
        std::vector<Stretch> stretches;
    };
    // Total level in steps of 0.75 dB; the chip heard at the start of tick t has taken tick t - 1's writes.
    std::vector<Write> fade, swell;
    for (std::uint8_t tick = 1; tick <= 15; ++tick) fade.push_back({tick, 0x43, static_cast<std::uint8_t>(4 * tick)});
    fade.insert(fade.end(), {{20, 0x43, 20}, {20, 0xB0, 0x12}, {20, 0xB0, 0x32}});
    swell = {{10, 0xB0, 0x12}, {10, 0x43, 50}, {10, 0xB0, 0x32}};
    for (std::uint8_t tick = 21; tick <= 30; ++tick)
        swell.push_back({tick, 0x43, static_cast<std::uint8_t>(50 - 4 * (tick - 20))});
    const Case cases[] = {
        // Full within 10 dB, half to 20, quiet to 30, then silent; struck again 15 dB down.
        {"a fade of 3 dB a tick",
         fade,
         {{0, 5, Loudness::full, true},
          {5, 8, Loudness::half, false},
          {8, 11, Loudness::quiet, false},
          {20, 40, Loudness::half, true}}},
        // Struck again 37.5 dB down, unheard, and swelling by 3 dB a tick from tick 21.
        {"a swell out of silence",
         swell,
         {{0, 10, Loudness::full, true},
          {24, 27, Loudness::quiet, true},
          {27, 31, Loudness::half, false},
          {31, 40, Loudness::full, false}}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        std::vector<Write> writes = noteOnChannel0(0x21, 0xF0, 0x07, 100);
        writes.pop_back();
        writes.insert(writes.end(), test.writes.begin(), test.writes.end());
        std::stable_sort(writes.begin(), writes.end(), [](const Write& a, const Write& b) { return a.tick < b.tick; });
        const Decoded decoded = decode(writes, 40, true);
        ASSERT_EQ(decoded.notes.size(), test.stretches.size());
        for (std::size_t n = 0; n < test.stretches.size(); ++n) {
            SCOPED_TRACE(n);
            EXPECT_EQ(decoded.notes[n].start, test.stretches[n].start);
            EXPECT_EQ(decoded.notes[n].end, test.stretches[n].end);
            EXPECT_EQ(decoded.notes[n].loudness, test.stretches[n].loudness);
            EXPECT_EQ(decoded.notes[n].struck, test.stretches[n].struck);
        }
        ASSERT_EQ(decoded.hits.size(), 2u);
    }
}

TEST(PianoRoll, ASilentNoteStaysSilentUntilItsNextKeyOn) {
    // The percussive note above, its pitch moved while it is keyed but silent, then struck again.
    std::vector<Write> writes = noteOnChannel0(0x01, 0xF9, 0x09, 40);
    writes.insert(writes.end() - 1, {{20, 0xA0, 0x60}});
    writes.push_back({40, 0xB0, 0x32});
    const Decoded decoded = decode(writes, 60, true);
    ASSERT_GE(decoded.notes.size(), 2u);
    const auto second = std::find_if(decoded.notes.begin(), decoded.notes.end(),
                                     [](const audio::RollNote& note) { return note.start >= 2; });
    ASSERT_NE(second, decoded.notes.end());
    EXPECT_EQ(second->start, 40u);
    EXPECT_TRUE(second->struck);
    EXPECT_LE(decoded.notes.back().end, 42u);
}

audio::RollHit hitAt(double semitone, double drop = 0, bool fellSilent = false, bool rhythm = false) {
    return {0, 4, 0, semitone, drop, rhythm, fellSilent};
}

TEST(PianoRoll, DrumChannelsAreToldByTheirHits) {
    struct Case {
        const char* what;
        std::vector<audio::RollHit> hits;
        bool drums;
    };
    const auto repeated = [](std::vector<audio::RollHit> pattern, int times) {
        std::vector<audio::RollHit> hits;
        for (int i = 0; i < times; ++i) hits.insert(hits.end(), pattern.begin(), pattern.end());
        return hits;
    };
    const Case cases[] = {
        {"a kick: every hit slides down two octaves", repeated({hitAt(55, 24)}, 3), true},
        {"half the hits slide", repeated({hitAt(55, 24), hitAt(60)}, 4), true},
        {"a slide of a fifth is a glide", repeated({hitAt(55, 7)}, 10), false},
        {"rhythm-mode drums", repeated({hitAt(60, 0, false, true)}, 2), true},
        {"a snare: percussive on one pitch", repeated({hitAt(50, 0, true)}, 10), true},
        {"a kit on three pitches", repeated({hitAt(50, 0, true), hitAt(62, 0, true), hitAt(80, 0, true)}, 3), true},
        {"too few hits to tell", repeated({hitAt(50, 0, true)}, 7), false},
        {"an arpeggio: percussive on many pitches",
         repeated({hitAt(60, 0, true), hitAt(64, 0, true), hitAt(67, 0, true), hitAt(72, 0, true)}, 5), false},
        {"a held bass on one pitch", repeated({hitAt(40)}, 20), false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        audio::DrumTally tally;
        for (const audio::RollHit& hit : test.hits) tally.add(hit);
        EXPECT_EQ(tally.drums(), test.drums);
    }
}

TEST(PianoRoll, DrumsAreDrawnInAStripUnderTheNotesAndTheLegendNamesTheChannels) {
    // Channel 0 holds A4 throughout; channel 6 plays a kick, G3 sliding down two octaves, every 16 ticks.
    constexpr std::uint64_t ticks = 128;
    const auto play = [](PianoRoll& roll) {
        roll.nameChannels({"lead"});
        roll.write(0, 0xA0, 0x41);
        roll.write(0, 0xB0, 0x32);
        for (std::uint64_t hit = 0; hit < ticks; hit += 16) {
            roll.write(hit, 0xA6, 0x04);
            roll.write(hit, 0xB6, 0x2E);   // about G3
            for (std::uint64_t step = 1; step <= 4; ++step)
                roll.write(hit + step, 0xB6, static_cast<std::uint8_t>(0x2E - 2 * step));
            roll.write(hit + 8, 0xB6, 0x06);
        }
        roll.end();
    };
    PianoRoll roll(ticks);
    play(roll);
    EXPECT_EQ(roll.drumChannels(), 1u << 6);
    // Told which channels are drums, the roll draws those and no others in the strip.
    PianoRoll told(ticks);
    told.setDrumChannels(1u << 0);
    play(told);
    EXPECT_EQ(told.drumChannels(), 1u << 0);
    const PianoRoll::Image toldImage = told.image();
    const std::vector<int> toldLead = rowsIn(toldImage, 8, audio::rollColour(0));   // its one mark
    ASSERT_FALSE(toldLead.empty());
    EXPECT_GT(toldLead.front(), toldImage.height - 6 - 15);                          // in the one lane, at the bottom
    EXPECT_FALSE(rowsIn(toldImage, 6 + 2 * 16 + 2, audio::rollColour(6)).empty());   // the kick, drawn as a note

    const PianoRoll::Image image = roll.image();
    const auto rowsWith = [&image](std::array<std::uint8_t, 3> colour, int fromX) {
        std::vector<int> rows;
        for (int y = 0; y < image.height; ++y) {
            for (int x = fromX; x < image.width; ++x) {
                const std::size_t at = (static_cast<std::size_t>(y) * image.width + x) * 3;
                if (std::equal(colour.begin(), colour.end(), image.rgb.begin() + static_cast<std::ptrdiff_t>(at))) {
                    rows.push_back(y);
                    break;
                }
            }
        }
        return rows;
    };
    // Right of the legend: channel 0 as a line three pixels thick, the kick in one lane below it (a
    // mark a hit, 7 pixels tall) and nowhere else.
    const std::vector<int> pitched = rowsWith(audio::rollColour(0), 200);
    const std::vector<int> drums = rowsWith(audio::rollColour(6), 200);
    ASSERT_EQ(pitched.size(), 3u);
    ASSERT_FALSE(drums.empty());
    EXPECT_GT(drums.front(), pitched.back() + 10);
    EXPECT_EQ(drums.back() - drums.front(), 6);
    EXPECT_LT(drums.back(), image.height - 1);
    // The legend, top left: each channel's colour with its number and name in white lettering.
    const std::vector<int> legendZero = rowsWith(audio::rollColour(0), 0);
    EXPECT_EQ(legendZero.front(), 6);
    const std::vector<int> lettering = rowsWith({215, 215, 225}, 0);
    ASSERT_FALSE(lettering.empty());
    EXPECT_EQ(lettering.front(), 6);
    EXPECT_EQ(lettering.back(), 12);
    const std::vector<int> legendKick = rowsWith(audio::rollColour(6), 0);
    EXPECT_EQ(legendKick.front(), 6);
}

TEST(PianoRoll, ADrumLaneIsNamedClearOfItsHitsAndEachHitStandsApart) {
    // Channel 6, named, strikes every 8 ticks from the pattern's start, each hit held until the next:
    // or, in the second roll, only once, late.
    constexpr std::uint64_t ticks = 96;
    const auto play = [](PianoRoll& roll, std::uint64_t first, std::uint64_t every) {
        roll.setDrumChannels(1u << 6);
        roll.nameChannels({"", "", "", "", "", "", "kick"});
        roll.markLine(0, 0, 0);
        roll.write(0, 0xA6, 0x04);
        for (std::uint64_t hit = first; hit < ticks; hit += every) {
            roll.write(hit, 0xB6, 0x0E);
            roll.write(hit, 0xB6, 0x2E);
        }
        roll.end();
    };
    PianoRoll often(ticks), once(ticks);
    play(often, 0, 8);
    play(once, 80, ticks);
    const PianoRoll::Image image = often.image(), quiet = once.image();
    const std::array<std::uint8_t, 3> grey{125, 125, 150};
    const int laneTop = image.height - 6 - 15;
    // The name, four letters wide, in the lane's top rows: as much of it shows under a hit on every
    // line as under none.
    const auto label = [grey](const PianoRoll::Image& picture, int top) {
        int pixels = 0, right = 0;
        for (int y = top; y < picture.height; ++y) {
            for (int x = 0; x < 60; ++x) {
                if (pixelAt(picture, x, y) != grey) continue;
                ++pixels;
                right = std::max(right, x);
            }
        }
        return std::pair{pixels, right};
    };
    const auto [pixels, right] = label(image, laneTop);
    EXPECT_GT(pixels, 0);
    EXPECT_EQ(pixels, label(quiet, laneTop).first);
    EXPECT_GE(right, 6 + 3 + 3 * 8);
    // Along the marks' row, from each hit: its mark, its sounding line dimmer than the mark, and
    // plain lane just before the next mark.
    const int centre = laneTop + 11;
    const std::array<std::uint8_t, 3> struck = audio::rollColour(6),
                                      sounding = audio::rollColour(6, audio::Loudness::quiet);
    for (int hit = 1; hit < 6; ++hit) {
        const int x = 6 + hit * 16;
        SCOPED_TRACE(hit);
        EXPECT_EQ(pixelAt(image, x, centre), struck);
        EXPECT_EQ(pixelAt(image, x + 8, centre), sounding);
        EXPECT_NE(pixelAt(image, x - 1, centre), sounding);
        EXPECT_NE(pixelAt(image, x - 1, centre), struck);
    }
}

}   // namespace

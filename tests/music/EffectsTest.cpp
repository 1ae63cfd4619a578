/*
 * Plays short patterns through the player and checks what each effect writes to channel 0, tick by
 * tick. Volume and pitch cases go through perTick(), which builds a module, starts it on the
 * caller's rig and keeps one list of values per tick. The tone slide tests build their own
 * modules, and some set channel fields directly after the start to reach a state without playing
 * up to it. An empty list means that the tick wrote no such value.
 */
#include <gtest/gtest.h>

#include "PlayerRig.hpp"

using namespace musictest;

namespace {

using PerTick = std::vector<std::vector<int>>;

// Plays `line0` at speed 6 with instrument 1 (carrier level byte `level`) and reads something
// back from each of the first `ticks` ticks.
template <class Read>
PerTick perTick(std::uint8_t level, std::vector<Entry> line0, int ticks, Read read, PlayerRig& rig) {
    ModuleBuilder m;
    InstrumentBytes instrument = instrumentWithBase(0x01);
    // The low six bits are attenuation, so the volume read back is 63 minus them: 0x75 holds 53
    // and gives 10, 0x03 gives 60.
    instrument[2] = level;
    m.speed(6).instrument(1, instrument).pattern(0, {{0, std::move(line0)}});
    rig.start(m);
    PerTick out;
    for (const Writes& w : rig.ticksApart(ticks)) out.push_back(read(w));
    return out;
}

auto volumes = [](const Writes& w) { return markersOf(w, 0); };
auto pitches = [](const Writes& w) { return pitchesOf(w, 0); };

}   // namespace

TEST(Effects, VolumeSlides) {
    struct Case {
        const char* name;
        std::uint8_t level;
        Entry entry;
        PerTick expected;   // volumes written on channel 0, tick by tick: the instrument's first
    };
    const Case cases[] = {
        {"softer by 3 from 10", 0x75, noteOn(0, 4, 1, 1, 0xA, 3), {{10, 7}, {4}, {1}, {0}, {0}, {0}, {}}},
        {"louder by 3 from 60", 0x03, noteOn(0, 4, 1, 1, 0xA, 53), {{60, 63}, {63}, {63}, {63}, {63}, {63}, {}}},
        {"parameter 50 does not slide", 0x03, noteOn(0, 4, 1, 1, 0xA, 50), {{60}, {}, {}, {}, {}, {}, {}}},
        {"parameter 0 does not slide", 0x03, noteOn(0, 4, 1, 1, 0xA, 0), {{60}, {}, {}, {}, {}, {}, {}}},
        {"effect 5 with 50 does not slide the volume",
         0x03,
         noteOn(0, 4, 1, 1, 0x5, 50),
         {{60}, {}, {}, {}, {}, {}, {}}},
        {"effect 5 slides like A", 0x03, noteOn(0, 4, 1, 1, 0x5, 10), {{60, 50}, {40}, {30}, {20}, {10}, {0}, {}}},
        {"parameter 200 wraps to softer by 106",
         0x03,
         noteOn(0, 4, 1, 1, 0xA, 200),
         {{60, 0}, {0}, {0}, {0}, {0}, {0}, {}}},
        {"set volume", 0x03, noteOn(0, 4, 1, 1, 0xC, 20), {{60, 20}, {}, {}, {}, {}, {}, {}}},
        {"set volume above 63", 0x03, noteOn(0, 4, 1, 1, 0xC, 70), {{60, 63}, {}, {}, {}, {}, {}, {}}},
    };
    for (const Case& c : cases) {
        // A fresh rig for each case, so no slide or level carries over from the one before.
        PlayerRig rig;
        EXPECT_EQ(perTick(c.level, {c.entry}, 7, volumes, rig), c.expected) << c.name;
    }
}

TEST(Effects, SetVolumeKeepsTheKeyScaleLevel) {
    PlayerRig rig;
    perTick(0x8A, {noteOn(0, 4, 1, 1, 0xC, 70)}, 1, volumes, rig);
    // 0x8A is key scale bits 0x80 with attenuation 10. Volume 70 is held at 63, attenuation 0,
    // which leaves 0x80.
    EXPECT_EQ(valuesOf(rig.writes(), carrierLevelRegister(0)), (std::vector<std::uint8_t>{0x8A, 0x80}));
    EXPECT_EQ(rig.player.channels[0].carrierLevel, 0x80);
}

TEST(Effects, PitchSlides) {
    struct Case {
        const char* name;
        std::vector<Entry> line0;
        PerTick expected;   // pitches set on channel 0, tick by tick
    };
    // A pitch is 344 * block + F-number - 342, so each block spans 344 steps. Up 100 from 1611
    // stays in block 4 at 1711 and enters block 5, which begins at 1720, at 1811. The range runs
    // from 0 to 2751, the last step of block 7.
    const Case cases[] = {
        // Note 9 in octave 4 is pitch 1611 (block 4, F-number 577).
        {"down 30", {noteOn(0, 4, 9, 0, 0x2, 30)}, {{1611, 1581}, {1551}, {1521}, {1491}, {1461}, {1431}, {}}},
        {"up 100 across a block",
         {noteOn(0, 4, 9, 0, 0x1, 100)},
         {{1611, 1711}, {1811}, {1911}, {2011}, {2111}, {2211}, {}}},
        {"up 0 does not slide", {noteOn(0, 4, 9, 0, 0x1, 0)}, {{1611}, {}, {}, {}, {}, {}, {}}},
        {"down 0 does not slide", {noteOn(0, 4, 9, 0, 0x2, 0)}, {{1611}, {}, {}, {}, {}, {}, {}}},
        {"up stops at the top of the scale",
         {noteOn(0, 7, 11, 0, 0x1, 127)},
         {{2713, 2751}, {2751}, {2751}, {2751}, {2751}, {2751}, {}}},
        {"down stops at the bottom", {noteOn(0, 0, 2, 0, 0x2, 40)}, {{43, 3}, {0}, {0}, {0}, {0}, {0}, {}}},
        // Effect 5 with a note on a channel whose target was never set slides towards pitch 0.
        {"effect 5 towards the unset target",
         {noteOn(0, 4, 9, 0, 0x5, 0)},
         {{1611, 1610}, {1609}, {1608}, {1607}, {1606}, {1605}, {}}},
    };
    for (const Case& c : cases) {
        PlayerRig rig;
        EXPECT_EQ(perTick(0x00, c.line0, 7, pitches, rig), c.expected) << c.name;
    }
}

TEST(Effects, ToneSlideArrivesAndStops) {
    PlayerRig rig;
    ModuleBuilder m;
    m.speed(6).pattern(0, {{0, {effect(0, 0x3, 4)}}});
    rig.start(m);
    // Pitch 1000: block 2, F-number 654 (28Eh), key on.
    rig.player.channels[0].fnumLow = 0x8E;
    // 0x2A is key on (0x20), block 2 in bits 2 to 4 and the F-number's top two bits, here 2.
    rig.player.channels[0].keyBlock = 0x2A;
    rig.player.channels[0].toneSlideTarget = 1010;
    PerTick seen;
    for (const Writes& w : rig.ticksApart(6)) seen.push_back(pitchesOf(w, 0));
    // A third full step would reach 1012, so it lands on 1010 instead; after that the slide is off
    // and nothing more is written.
    EXPECT_EQ(seen, (PerTick{{1004}, {1008}, {1010}, {}, {}, {}}));
    EXPECT_EQ(rig.player.channels[0].toneSlideSpeed, 4);
}

TEST(Effects, ToneSlideTowardsANoteContinuesOnLaterLines) {
    PlayerRig rig;
    ModuleBuilder m;
    // C sharp 4 (1397), then slide to D sharp 4 (1442) at 10 a tick, continued by effect 3 without a note.
    m.speed(3).pattern(0, {{0, {noteOn(0, 4, 1)}},
                           {1, {noteOn(0, 4, 3, 0, 0x3, 10)}},
                           {2, {effect(0, 0x3, 0)}},
                           {3, {effect(0, 0x3, 0)}}});
    rig.start(m);
    PerTick seen;
    for (const Writes& w : rig.ticksApart(12)) seen.push_back(pitchesOf(w, 0));
    EXPECT_EQ(seen, (PerTick{{1397}, {}, {}, {1407}, {1417}, {1427}, {1437}, {1442}, {}, {1442}, {}, {}}));
}

TEST(Effects, SlidesRunInOrderPitchVolumeTone) {
    PlayerRig rig;
    ModuleBuilder m;
    m.speed(2).pattern(0, {{0, {noteOn(0, 4, 9, 0, 0x1, 5)}}, {1, {effect(0, 0x5, 1)}}});
    rig.start(m);
    rig.tick(2);
    rig.player.channels[0].toneSlideTarget = 1600;
    rig.player.channels[0].toneSlideSpeed = 3;
    // Line 1: the pitch slide from line 0 has been cleared; effect 5 slides volume, then tone.
    const Writes w = rig.tick();
    // 0x43 is the volume write, 0xB0 and 0xA0 the pitch. A pitch slide still running would put
    // another pitch pair before 0x43. The tone slide then takes 3 off 1621.
    EXPECT_EQ(registersOf(w), (std::vector<std::uint8_t>{0x43, 0xB0, 0xA0}));
    EXPECT_EQ(pitchesOf(w, 0), std::vector<int>{1618});
}

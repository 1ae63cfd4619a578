// The spine through the test host: start-up order, the main loop's passes and keys, and the entry switch.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "data/BuiltInData.hpp"
#include "display/ScreenLayout.hpp"
#include "fake/FakePlatform.hpp"
#include "music/Player.hpp"
#include "show/Show.hpp"

namespace {

using fake::Call;
using platform::Keystroke;

constexpr Keystroke enterKey{0x0D, 0x1C};
constexpr Keystroke escKey{0x1B, 0x01};
constexpr Keystroke upKey{0x00, 0x48};
constexpr Keystroke downKey{0x00, 0x50};
constexpr Keystroke letterKey{'a', 0x1E};
constexpr Keystroke functionKey{0x00, 0x3B};   // F1
constexpr Keystroke keypadKey{'5', 0x4C};

constexpr int safetyLimit = 5000;

struct CountingYield final : music::DisplayYield {
    int frames = 0;
    void yieldFrame() override { ++frames; }
};

// A switch waits for three retraces of its own and for those of startModule, which depend on
// whether the player accepts the entry's module (eight in all when it does, seven when not).
int switchRetraces(int entry) {
    fake::FakePlatform scratch;
    auto player = std::make_unique<music::PlayerState>();
    CountingYield yield;
    const auto module = data::tuneModules[entry];
    music::startModule(*player, {module.data(), static_cast<std::uint32_t>(module.size())}, scratch, yield);
    return 3 + yield.frames;
}

// Start-up's switch to entry 0 takes the first retraces; the loop's first full pass waits for the next.
const int startUpRetraces = switchRetraces(0);
const int firstPass = startUpRetraces + 1;

constexpr std::uint8_t oplTimerControl = 0x01;   // written by a module start, never by a tick

struct Frame {
    int retrace;
    std::vector<std::uint8_t> descriptionArea;
    std::uint8_t tickDivider;
};

// A fresh show on a fresh machine; records the description area and the divider at every retrace.
struct ShowRun {
    std::unique_ptr<show::Core> core = std::make_unique<show::Core>();
    fake::FakePlatform machine;
    std::vector<Frame> frames;

    ShowRun() {
        machine.onRetrace = [this](fake::FakePlatform& m) {
            const std::uint8_t* area = m.screen().pixels + display::descriptionAreaOffset;
            frames.push_back({m.frame(), {area, area + display::descriptionAreaBytes}, core->show.tickDivider});
        };
    }

    // Runs until the show ends by itself or `retraces` have passed.
    void run(int retraces = safetyLimit) {
        machine.stopAfter(retraces);
        try {
            show::runShow(*core, machine);
        } catch (const fake::FakePlatform::Stop&) {}
    }

    const Frame& at(int retrace) const { return frames.at(retrace - 1); }

    std::vector<int> keyFrames() const {
        std::vector<int> result;
        for (const fake::CallRecord& c : machine.calls())
            if (c.call == Call::keyTaken) result.push_back(c.frame);
        return result;
    }

    // The base-colour writes the loop makes to menu lines; the highlight never writes that colour.
    std::vector<fake::DacWrite> unhighlightWrites() const {
        std::vector<fake::DacWrite> result;
        for (const fake::DacWrite& w : machine.dacWrites()) {
            if (w.frame > 0 && w.first >= display::firstMenuDacEntry && w.first < display::textDacEntry &&
                w.colours.size() == 1 && w.colours[0] == display::menuBaseColour)
                result.push_back(w);
        }
        return result;
    }
};

bool showsDescription(const Frame& frame, const show::DescriptionBuffer& description) {
    for (std::size_t i = 0; i < display::descriptionAreaBytes; ++i) {
        const std::uint8_t ink = description.pixels[i];
        // Where the description has no ink, only particles (all below the text colours) may show.
        if (ink != 0 ? frame.descriptionArea[i] != ink : frame.descriptionArea[i] >= display::firstMenuDacEntry)
            return false;
    }
    return true;
}

bool isBlack(const Frame& frame) {
    return std::all_of(frame.descriptionArea.begin(), frame.descriptionArea.end(),
                       [](std::uint8_t p) { return p == 0; });
}

TEST(StartUp, PreparesTheMachineInOrderBeforeTheFirstRetrace) {
    ShowRun show;
    show.run(1);
    std::vector<std::pair<Call, int>> before;
    for (const fake::CallRecord& c : show.machine.calls()) {
        if (c.call == Call::retrace) break;
        if (c.call != Call::oplWrite) before.push_back({c.call, c.detail});
    }
    const std::vector<std::pair<Call, int>> expected{
        {Call::interruptsOff, 0}, {Call::fpuInit, 0}, {Call::videoMode, 0x13}, {Call::dac, 0},
        {Call::dac, 64},          {Call::dac, 138},   {Call::dac, 128}};
    EXPECT_EQ(before, expected);

    std::vector<fake::DacWrite> dac;
    for (const fake::DacWrite& w : show.machine.dacWrites())
        if (w.frame == 0) dac.push_back(w);
    ASSERT_EQ(dac.size(), 4u);
    EXPECT_EQ(dac[0].colours, std::vector<platform::Rgb6>(display::greyRamp.begin(), display::greyRamp.end()));
    EXPECT_EQ(dac[1].colours, std::vector<platform::Rgb6>(data::logoPalette.begin(), data::logoPalette.end()));
    EXPECT_EQ(dac[2].colours, std::vector<platform::Rgb6>(data::spritePalette.begin(), data::spritePalette.end()));
    EXPECT_EQ(dac[3].colours, std::vector<platform::Rgb6>(10, display::menuBaseColour));
    EXPECT_FALSE(show.machine.interruptsEnabled());
}

TEST(StartUp, RendersEveryDescriptionIntoItsOwnBuffer) {
    ShowRun show;
    show.run(1);
    for (std::size_t k = 0; k < data::menuEntryCount; ++k) {
        const auto& pixels = show.core->descriptions[k].pixels;
        EXPECT_TRUE(std::any_of(pixels.begin(), pixels.end(), [](std::uint8_t p) { return p != 0; })) << "entry " << k;
        for (std::size_t j = 0; j < k; ++j) EXPECT_NE(pixels, show.core->descriptions[j].pixels) << k << " and " << j;
    }
}

TEST(StartUp, SwitchesToEntryZeroAndTicksAtTheEndOfTheFirstFullPass) {
    ShowRun show;
    show.run(firstPass + 2);
    EXPECT_TRUE(isBlack(show.at(1)));
    EXPECT_TRUE(showsDescription(show.at(2), show.core->descriptions[0]));
    // The divider only starts counting once the switch is over: the switch's own frames are no passes.
    for (int r = 1; r <= startUpRetraces; ++r) EXPECT_EQ(show.at(r).tickDivider, 0) << "retrace " << r;
    EXPECT_EQ(show.at(firstPass).tickDivider, 1);
    EXPECT_EQ(show.at(firstPass + 1).tickDivider, 0);   // the first tick ended the first pass
    EXPECT_EQ(show.at(firstPass + 2).tickDivider, 1);
    EXPECT_EQ(show.core->show.playingEntry, 0);
}

TEST(StartUp, DrawsTheLogoTitleAndMenuOnScreen) {
    ShowRun show;
    show.run(1);
    const auto& screen = show.machine.screen().pixels;
    auto rowHas = [&](int row, std::uint8_t value) {
        const std::uint8_t* p = screen + display::rowOffset(row);
        return std::find(p, p + platform::screenWidth, value) != p + platform::screenWidth;
    };
    EXPECT_TRUE(rowHas(53, display::textDacEntry));   // the title's first glyph row
    for (int line = 0; line < data::menuEntryCount; ++line)
        EXPECT_TRUE(rowHas(70 + 8 * line, static_cast<std::uint8_t>(0x80 + line))) << "menu line " << line;
    for (std::size_t i = 0; i < data::logoBytes; ++i) {
        // The text cells are the only places the start-up draws over the logo.
        if (data::logoImage[i] != 0) {
            ASSERT_EQ(screen[i], data::logoImage[i]) << "logo pixel " << i;
        }
    }
}

struct KeyCase {
    const char* name;
    std::vector<Keystroke> keys;
    int selection;
    std::vector<int> unhighlightedEntries;   // DAC entries set back to the base colour, in order
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class SelectionKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(SelectionKeys, MoveOneLineAtATimeWithinTheMenu) {
    const KeyCase& c = GetParam();
    ShowRun show;
    for (const Keystroke& key : c.keys) show.machine.queueKey(firstPass, key);
    show.run(firstPass + static_cast<int>(c.keys.size()) + 2);
    EXPECT_EQ(show.core->show.selection, c.selection);
    std::vector<int> entries;
    for (const fake::DacWrite& w : show.unhighlightWrites()) entries.push_back(w.first);
    EXPECT_EQ(entries, c.unhighlightedEntries);
    EXPECT_EQ(show.core->show.playingEntry, 0);   // moving the highlight switches nothing
}

INSTANTIATE_TEST_SUITE_P(
    Keys, SelectionKeys,
    ::testing::Values(
        KeyCase{"UpAtTheTop", {upKey}, 0, {}}, KeyCase{"DownThenUp", {downKey, downKey, upKey}, 1, {128, 129, 130}},
        KeyCase{"DownPastTheBottom", std::vector<Keystroke>(10, downKey), 8, {128, 129, 130, 131, 132, 133, 134, 135}},
        KeyCase{"UnhandledKeysAreIgnored", {letterKey, functionKey, keypadKey}, 0, {}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(MainLoop, TakesOneKeystrokePerPassAndIgnoresUnhandledOnes) {
    ShowRun show;
    for (const Keystroke& key : {letterKey, functionKey, keypadKey, downKey}) show.machine.queueKey(firstPass, key);
    show.run(firstPass + 6);
    EXPECT_EQ(show.keyFrames(), (std::vector<int>{firstPass, firstPass + 1, firstPass + 2, firstPass + 3}));
    const auto writes = show.unhighlightWrites();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].frame, firstPass + 3);
}

TEST(MainLoop, LeavingALineRestoresItsBaseColourAtOnceAndTheNewLineWaitsForTheNextStep) {
    ShowRun show;
    // The highlight steps on odd retraces (the start-up's own frameUpdate is call 1, each retrace
    // adds one); Down is taken in the pass of such a retrace, right after that frame's step.
    const int pass = firstPass | 1;
    show.machine.queueKey(pass, downKey);
    show.run(pass + 3);
    const auto& calls = show.machine.calls();
    const auto key = std::find_if(calls.begin(), calls.end(), [](const auto& c) { return c.call == Call::keyTaken; });
    ASSERT_NE(key, calls.end());
    ASSERT_NE(key + 1, calls.end());
    EXPECT_EQ((key + 1)->call, Call::dac);
    EXPECT_EQ((key + 1)->detail, 128);
    EXPECT_EQ(show.machine.dac(128), display::menuBaseColour);

    // The highlight writes of that pass and the second after it: the cycle goes on where the left line stopped.
    std::vector<fake::DacWrite> highlight;
    for (const fake::DacWrite& w : show.machine.dacWrites())
        if (w.frame >= pass && w.colours.size() == 1 && !(w.colours[0] == display::menuBaseColour))
            highlight.push_back(w);
    ASSERT_GE(highlight.size(), 2u);
    EXPECT_EQ(highlight[0].first, 128);
    EXPECT_EQ(highlight[1].first, 129);
    const auto indexOf = [](const platform::Rgb6& colour) {
        return std::find(data::highlightColours.begin(), data::highlightColours.end(), colour) -
               data::highlightColours.begin();
    };
    EXPECT_EQ(indexOf(highlight[1].colours[0]), (indexOf(highlight[0].colours[0]) + 1) % 16);
    EXPECT_EQ(show.machine.dac(129), highlight[1].colours[0]);
}

TEST(MainLoop, EnterOnThePlayingEntryDoesNothing) {
    ShowRun show;
    show.machine.queueKey(firstPass, enterKey);
    show.machine.queueKey(firstPass, letterKey);
    show.run(firstPass + 4);
    EXPECT_EQ(show.keyFrames(), (std::vector<int>{firstPass, firstPass + 1}));   // no switch waits in between
    for (int r = firstPass; r <= firstPass + 4; ++r) EXPECT_FALSE(isBlack(show.at(r))) << "retrace " << r;
    for (const fake::OplWrite& w : show.machine.oplWrites()) {
        EXPECT_FALSE(w.reg == oplTimerControl && w.frame > startUpRetraces) << "the module restarted at " << w.frame;
    }
}

TEST(MainLoop, EnterOnAnotherEntryBlanksTheDescriptionForOneFrameThenShowsTheNewOne) {
    ShowRun show;
    show.machine.queueKey(firstPass, downKey);
    show.machine.queueKey(firstPass, enterKey);
    show.machine.queueKey(firstPass, letterKey);   // taken by the first pass after the switch
    const int enter = firstPass + 1;
    const int waits = switchRetraces(1);
    show.run(enter + waits + 3);

    EXPECT_EQ(show.keyFrames(), (std::vector<int>{firstPass, enter, enter + waits + 1}));
    EXPECT_TRUE(showsDescription(show.at(enter), show.core->descriptions[0]));
    EXPECT_TRUE(isBlack(show.at(enter + 1)));
    for (int r = enter + 2; r <= enter + waits + 2; ++r)
        EXPECT_TRUE(showsDescription(show.at(r), show.core->descriptions[1])) << "retrace " << r;
    // No pass runs during the switch, so the player gets no tick.
    for (int r = enter + 1; r <= enter + waits; ++r) EXPECT_EQ(show.at(r).tickDivider, show.at(enter).tickDivider);
    EXPECT_EQ(show.core->show.playingEntry, 1);
    EXPECT_EQ(show.core->show.selection, 1);
    EXPECT_TRUE(show.unhighlightWrites().size() == 1);   // Enter itself changes no colour
}

struct ExitCase {
    const char* name;
    bool byKeystroke;
    std::uint8_t dividerLeft;   // the keystroke leaves before the divider step, the port after it
};

void PrintTo(const ExitCase& c, std::ostream* os) { *os << c.name; }

class Exits : public ::testing::TestWithParam<ExitCase> {};

TEST_P(Exits, EndTheShowThroughTheClosingSequence) {
    const ExitCase& c = GetParam();
    ShowRun show;
    if (c.byKeystroke)
        show.machine.queueKey(firstPass, escKey);
    else
        show.machine.setPortFrom(firstPass, 0x01);
    show.run();
    EXPECT_EQ(show.core->show.tickDivider, c.dividerLeft);
    EXPECT_TRUE(show.machine.terminated());
    EXPECT_EQ(show.machine.videoMode(), platform::videoModeText);
    std::string signOff(data::exitMessage.begin(), data::exitMessage.end() - 1);
    std::erase(signOff, '\r');   // printed with the host's line ends
    EXPECT_EQ(show.machine.printed(), signOff);
    // The very next thing after leaving is the chip going silent, register 20h up to F5h.
    const auto& calls = show.machine.calls();
    const auto silencing = std::find_if(calls.begin(), calls.end(), [&](const fake::CallRecord& r) {
        const std::size_t at = &r - calls.data();
        if (at + (0xF5 - 0x20) >= calls.size()) return false;
        for (int reg = 0x20; reg <= 0xF5; ++reg) {
            const fake::CallRecord& w = calls[at + (reg - 0x20)];
            if (w.call != Call::oplWrite || w.detail != reg) return false;
        }
        return true;
    });
    ASSERT_NE(silencing, calls.end());
    EXPECT_EQ(silencing->frame, firstPass);
    if (c.byKeystroke) {
        EXPECT_EQ((silencing - 1)->call, Call::keyTaken);
    }
}

INSTANTIATE_TEST_SUITE_P(Esc, Exits,
                         ::testing::Values(ExitCase{"Keystroke", true, 1}, ExitCase{"KeyboardPort", false, 0}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(MainLoop, PortEscDuringStartUpEndsTheShowAfterTheFirstSwitch) {
    ShowRun show;
    show.machine.setPortFrom(1, 0x01);
    show.run();
    EXPECT_TRUE(show.machine.terminated());
    EXPECT_EQ(show.core->show.tickDivider, 1);   // the start-up's pass tail ran once, no full pass
}

}   // namespace

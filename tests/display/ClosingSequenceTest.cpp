/*
 * Runs show::closingSequence on a fake machine and checks both its picture, frame by frame, and
 * the order of its platform calls. Constructing a Closing prepares screen and palette, hooks the
 * retrace and plays the sequence to its end, so a test starts from a finished recording. The tests
 * then read the screen copies taken at the retraces and the machine's logs of calls, OPL writes
 * and DAC writes. The 52 frames split into 8 of closing bands, 13 of a shrinking line and 31 of a
 * fading dot.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "fake/FakePlatform.hpp"
#include "show/Show.hpp"

namespace {

constexpr int width = platform::screenWidth;
constexpr std::uint8_t shown = 5;       // what the show left on screen
constexpr std::uint8_t unseen = 0x99;   // display memory past the visible screen

// Runs the closing sequence on a screen full of the show, keeping the screen of every frame.
struct Closing {
    std::unique_ptr<fake::FakePlatform> machine = std::make_unique<fake::FakePlatform>();
    std::vector<std::unique_ptr<platform::FrameBuffer>> frames;

    Closing() {
        machine->setVideoMode(platform::videoModeGraphics);
        auto& pixels = machine->screen().pixels;
        std::fill(pixels, pixels + platform::visiblePixels, shown);
        std::fill(pixels + platform::visiblePixels, pixels + platform::frameBufferWindow, unseen);
        const platform::Rgb6 white{63, 63, 63};
        machine->writeDac(63, &white, 1);
        // Cleared after the white DAC write above, so the tests find just what the sequence itself
        // wrote.
        machine->clearLogs();
        // Must be set before closingSequence runs, or frames would go unrecorded. It stores a copy
        // because later steps draw over the same screen, and it captures this, so the object has
        // to stay in place meanwhile.
        machine->onRetrace = [this](fake::FakePlatform& m) {
            frames.push_back(std::make_unique<platform::FrameBuffer>(m.screen()));
        };
        show::closingSequence(*machine);
    }
    // Frame f, counted from 1: the screen as the f-th retrace found it.
    std::uint8_t at(int frame, int row, int column) const { return frames[frame - 1]->pixels[row * width + column]; }
    bool rowIs(int frame, int row, std::uint8_t value) const {
        for (int x = 0; x < width; ++x) {
            if (at(frame, row, x) != value) return false;
        }
        return true;
    }
};

TEST(ClosingSequence, SilencesFirstThenWaits52FramesAndEndsInTextWithTheSignOff) {
    Closing closing;
    const auto& calls = closing.machine->calls();
    // A missing call yields calls.size(), which is larger than any real index, so an absent
    // interruptsOn fails the comparison with the first retrace.
    auto firstIndex = [&](fake::Call call) {
        return std::find_if(calls.begin(), calls.end(), [&](const auto& c) { return c.call == call; }) - calls.begin();
    };
    // Searching from the back finds the last OPL write. Below, rend minus this iterator minus 1
    // turns it into a forward index: 3 - 0 - 1 = 2 for the last of three calls.
    const auto lastOpl =
        std::find_if(calls.rbegin(), calls.rend(), [](const auto& c) { return c.call == fake::Call::oplWrite; });
    ASSERT_NE(lastOpl, calls.rend());
    // The chip is silent before interrupts come back, and both before the first frame of the effect.
    EXPECT_LT(calls.rend() - lastOpl - 1, firstIndex(fake::Call::interruptsOn));
    EXPECT_LT(firstIndex(fake::Call::interruptsOn), firstIndex(fake::Call::retrace));
    EXPECT_EQ(closing.machine->oplWrites().size(), 0xF5u - 0x20u + 1u);
    for (const auto& write : closing.machine->oplWrites()) EXPECT_EQ(write.value, 0);

    EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const auto& c) { return c.call == fake::Call::retrace; }),
              52);
    ASSERT_EQ(closing.frames.size(), 52u);

    std::vector<fake::Call> tail;
    for (auto it = calls.end() - 3; it != calls.end(); ++it) tail.push_back(it->call);
    EXPECT_EQ(tail, (std::vector<fake::Call>{fake::Call::videoMode, fake::Call::print, fake::Call::terminate}));
    EXPECT_EQ(closing.machine->videoMode(), platform::videoModeText);
    // The sign-off up to its "$", with the host's line ends (LF alone) for DOS's LF CR.
    std::string expected(data::exitMessage.begin(), std::find(data::exitMessage.begin(), data::exitMessage.end(), '$'));
    std::erase(expected, '\r');
    EXPECT_EQ(closing.machine->printed(), expected);
    EXPECT_TRUE(closing.machine->terminated());
    EXPECT_EQ(closing.machine->exitCode(), 0);
}

TEST(ClosingSequence, BandsCloseFromTopAndBottom) {
    Closing closing;
    // At k = 0 rows 0 to 11 are black and row 12 is lit. At k = 7 the lines stand at rows 96 and
    // 116, with the show left in rows 97 to 115.
    for (int k = 0; k < 8; ++k) {
        const int frame = k + 1;
        const int topLine = 12 * k + 12;
        const int bottomLine = 200 - 12 * k;   // off the screen in the first frame
        SCOPED_TRACE(frame);
        for (int row = 0; row < 200; ++row) {
            std::uint8_t expected = shown;
            if (row < topLine || row > bottomLine) expected = 0;
            if (row == topLine || row == bottomLine) expected = 63;
            ASSERT_TRUE(closing.rowIs(frame, row, expected)) << "row " << row;
        }
    }
}

TEST(ClosingSequence, LineShrinksSymmetricallyThenTheDotFades) {
    Closing closing;
    for (int j = 1; j <= 13; ++j) {
        const int frame = 8 + j;
        SCOPED_TRACE(frame);
        for (int row = 0; row < 200; ++row) {
            if (row != 100) {
                ASSERT_TRUE(closing.rowIs(frame, row, 0)) << "row " << row;
            }
        }
        for (int x = 0; x < width; ++x) {
            // Step 8 lights columns 144 to 175. At step 9 the bounds cross, 162 against 157, so no
            // column is lit.
            const bool lit = x >= 18 * j && x <= 319 - 18 * j;
            ASSERT_EQ(closing.at(frame, 100, x), lit ? 63 : 0) << "column " << x;
            ASSERT_EQ(closing.at(frame, 100, x), closing.at(frame, 100, 319 - x)) << "column " << x;
        }
    }
    // The ninth step takes the line away; four black frames follow before the dot.
    EXPECT_FALSE(closing.rowIs(16, 100, 0));
    for (int frame = 17; frame <= 21; ++frame) EXPECT_TRUE(closing.rowIs(frame, 100, 0)) << frame;

    // The dot's pixel keeps the value 63 throughout; the fade happens in DAC entry 63, checked
    // below.
    for (int frame = 22; frame <= 52; ++frame) {
        for (int row = 0; row < 200; ++row) {
            for (int x = 0; x < width; ++x) ASSERT_EQ(closing.at(frame, row, x), row == 100 && x == 160 ? 63 : 0);
        }
    }
    std::vector<int> levels;
    std::vector<int> fadeFrames;
    for (const auto& write : closing.machine->dacWrites()) {
        ASSERT_EQ(write.first, 63);
        ASSERT_EQ(write.colours.size(), 1u);
        EXPECT_EQ(write.colours[0].red, write.colours[0].green);
        EXPECT_EQ(write.colours[0].red, write.colours[0].blue);
        levels.push_back(write.colours[0].red);
        fadeFrames.push_back(write.frame);
    }
    std::vector<int> expectedLevels;
    std::vector<int> expectedFrames;
    // n = 31 gives level 62 at frame 22 and n = 1 gives level 2 at frame 52, one write a frame, so
    // the dot ends just above black.
    for (int n = 31; n >= 1; --n) {
        expectedLevels.push_back(2 * n);
        expectedFrames.push_back(22 + 31 - n);
    }
    EXPECT_EQ(levels, expectedLevels);
    EXPECT_EQ(fadeFrames, expectedFrames);
    EXPECT_EQ(closing.machine->dac(63), (platform::Rgb6{2, 2, 2}));
}

TEST(ClosingSequence, NothingIsWrittenPastTheVisibleScreen) {
    Closing closing;
    for (const auto& frame : closing.frames) {
        ASSERT_TRUE(std::all_of(frame->pixels + platform::visiblePixels, frame->pixels + platform::frameBufferWindow,
                                [](std::uint8_t b) { return b == unseen; }));
    }
}

}   // namespace

// The nine built-in modules as the show embeds them: each is a version 1 module the player
// accepts, uses only the effects the player acts on and instruments it defines, fits the disk's
// 16 KB a tune, and starts every channel cleanly on its first line, so the loop back to the start
// (the player resets nothing) is clean. Each carries a description whose first line titles it,
// and plays two to four minutes before it loops.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>

#include "ModuleReader.hpp"
#include "Parser.hpp"
#include "Warnings.hpp"
#include "data/BuiltInData.hpp"
#include "music/EffectNumbers.hpp"
#include "music/ModuleFormat.hpp"
#include "play/TuneClock.hpp"
#include "play/TuneRun.hpp"

namespace {

namespace effect = music::effect;

constexpr std::size_t moduleByteLimit = 16 * 1024;
const std::set<int> effectsThePlayerActsOn{
    effect::slideUp,     effect::slideDown, effect::toneSlide,    effect::toneSlideWithVolumeSlide,
    effect::volumeSlide, effect::setVolume, effect::patternBreak, effect::setSpeed};
constexpr double shortestSeconds = 120, longestSeconds = 240;

tunec::ModuleSummary summaryOf(std::size_t k) { return tunec::readModule(data::tuneModules[k]); }

TEST(BuiltInTunes, AreModulesThePlayerReadsAndLoopCleanly) {
    for (std::size_t k = 0; k < data::tuneModules.size(); ++k) {
        SCOPED_TRACE("menu entry " + std::to_string(k));
        const auto module = data::tuneModules[k];
        music::ModuleLayout layout;
        EXPECT_EQ(music::readModuleLayout({module.data(), static_cast<std::uint32_t>(module.size())}, layout),
                  music::ModuleFault::none);
        EXPECT_LE(module.size(), moduleByteLimit);
        const tunec::ModuleSummary summary = summaryOf(k);
        ASSERT_FALSE(summary.error) << *summary.error;
        for (int number : summary.effects) EXPECT_TRUE(effectsThePlayerActsOn.count(number)) << "effect " << number;
        std::set<int> startedChannels;
        for (const auto& event : summary.events) {
            if (event.tick == 0 && event.instrument != 0) startedChannels.insert(event.channel);
            if (event.instrument != 0) {
                EXPECT_TRUE(summary.instruments[static_cast<std::size_t>(event.instrument)]);
            }
        }
        EXPECT_EQ(startedChannels.size(), 9u);
    }
}

TEST(BuiltInTunes, EachHasADescriptionWithATitle) {
    for (std::size_t k = 0; k < data::tuneModules.size(); ++k) {
        const tunec::ModuleSummary summary = summaryOf(k);
        EXPECT_TRUE(summary.hasDescription) << "menu entry " << k;
        EXPECT_NE(summary.description.substr(0, summary.description.find(static_cast<char>(music::descriptionLineEnd))),
                  "")
            << "menu entry " << k;
    }
}

TEST(BuiltInTunes, EachPlaysTwoToFourMinutesBeforeItLoops) {
    for (std::size_t k = 0; k < data::tuneModules.size(); ++k) {
        const auto module = data::tuneModules[k];
        const std::optional<std::uint64_t> ticks =
            play::tuneLength({module.data(), static_cast<std::uint32_t>(module.size())});
        ASSERT_TRUE(ticks) << "menu entry " << k << " never loops";
        const double seconds = play::secondsOfTicks(*ticks);
        EXPECT_GE(seconds, shortestSeconds) << "menu entry " << k;
        EXPECT_LE(seconds, longestSeconds) << "menu entry " << k;
    }
}

TEST(BuiltInTunes, CompileWithoutWarnings) {
    for (const auto& entry : std::filesystem::directory_iterator(TUNE_SOURCES)) {
        std::ifstream in(entry.path());
        std::stringstream text;
        text << in.rdbuf();
        const tunec::Tune tune = tunec::parseTune(entry.path().filename().string(), text.str());
        for (const auto& warning : tunec::checkTune(tune)) ADD_FAILURE() << tunec::describe(tune, warning);
    }
}

}   // namespace

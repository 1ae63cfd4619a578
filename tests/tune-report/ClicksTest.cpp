// Where the report says the clicks are: a snare that clicks on its own, rendered as review.sh
// renders it, and the rule for when a channel's clicks agree on where in their notes they fall.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Clicks.hpp"

namespace {

namespace fs = std::filesystem;

// Eight hits of a snare whose modulator, at feedback 4, decays at `modulatorDecay`: at 5 every
// other hit clicks where the modulator's fall turns its hiss to a tone, at 6 none does.
std::string snareTune(int modulatorDecay) {
    return "title \"Snare\"\nspeed 4\n\ninstrument snare\n  feedback 4\n"
           "  modulator multiplier 1 level 0 attack 15 decay " +
           std::to_string(modulatorDecay) +
           " sustain 15 release 8\n"
           "  carrier   multiplier 1 level 0 attack 13 decay 5 sustain 15 release 8\nend\n\n"
           "channel 7 snare instrument snare role drums\n\npattern beat\n  snare :8 [C5]x8\nend\n\norder beat\n";
}

// The report's lines under "clicks a minute", rendered and measured as review.sh does it.
std::vector<std::string> clickLines(const fs::path& dir, const std::string& tune) {
    fs::create_directories(dir / "snare");
    std::ofstream(dir / "snare.tune") << tune;
    const std::string d = dir.string();
    const std::string commands = "'" TUNEC "' --out '" + d + "' '" + d + "/snare.tune' && '" RETRACE_PLAY "' '" + d +
                                 "/snare.rad' --wav '" + d + "/snare/mix.wav' --stems '" + d + "/snare' >/dev/null";
    if (std::system(commands.c_str()) != 0) return {"cannot render"};
    std::vector<std::string> lines;
    const std::string report = "'" TUNE_REPORT "' --sound '" + d + "' '" + d + "/snare.tune'";
    if (std::FILE* pipe = popen(report.c_str(), "r")) {
        char buffer[1024];
        bool under = false;
        while (std::fgets(buffer, sizeof buffer, pipe)) {
            const std::string line(buffer);
            if (under && line.starts_with("     ")) lines.push_back(line.substr(0, line.size() - 1));
            under = under ? line.starts_with("     ") : line.find("clicks a minute") != std::string::npos;
        }
        pclose(pipe);
    }
    return lines;
}

TEST(ClickSources, NameTheChannelTheTimesAndTheTimeIntoTheNote) {
    const fs::path dir = fs::temp_directory_path() / ("retrace-clicks-" + std::to_string(::getpid()));
    // The hits sound a tick after their lines start (0, 0.913 s, ...), and click 85 ms into the
    // note, within the line: a report that timed notes from their lines would say 114 ms.
    EXPECT_EQ(
        clickLines(dir, snareTune(5)),
        std::vector<std::string>{"     channel 7 snare: 4 (0:00.1 pattern beat line 0, 0:01.0 pattern beat line 8, "
                                 "0:01.9 pattern beat line 16, ...); 4 about 85 ms after a note starts (snare)"});
    EXPECT_EQ(clickLines(dir, snareTune(6)), std::vector<std::string>{});
    fs::remove_all(dir);
}

review::ClickPlace at(review::NoteStage stage, double sinceEvent, int instrument = 1) {
    return {0, 0, 0, stage, sinceEvent, instrument};
}

TEST(ClickSources, SayWhereInTheNoteOnlyWhenMostClicksAgree) {
    using review::NoteStage;
    const auto held = NoteStage::held, released = NoteStage::released;
    struct Case {
        const char* name;
        std::vector<review::ClickPlace> clicks;
        std::optional<review::CommonStage> common;
    };
    const Case cases[] = {
        {"two that agree are too few", {at(held, 0.085), at(held, 0.086)}, std::nullopt},
        {"three of four within 10 ms",
         {at(held, 0.080), at(held, 0.085), at(held, 0.090), at(held, 0.300)},
         review::CommonStage{held, 0.090, 3, 1}},
        {"three of five are not two in three",
         {at(held, 0.085), at(held, 0.085), at(held, 0.085), at(held, 0.3), at(released, 0.02)},
         std::nullopt},
        {"the same time after an off is another stage",
         {at(released, 0.04), at(released, 0.04), at(released, 0.04), at(held, 0.04)},
         review::CommonStage{released, 0.04, 3, 1}},
        {"in notes of two instruments, neither is named",
         {at(held, 0.085, 1), at(held, 0.085, 2), at(held, 0.085, 1)},
         review::CommonStage{held, 0.085, 3, -1}},
        {"before any note, nothing to place",
         {at(NoteStage::none, 0), at(NoteStage::none, 0), at(NoteStage::none, 0)},
         std::nullopt},
    };
    for (const auto& c : cases) {
        const auto common = review::commonStage(c.clicks);
        ASSERT_EQ(common.has_value(), c.common.has_value()) << c.name;
        if (!common) continue;
        EXPECT_EQ(common->stage, c.common->stage) << c.name;
        EXPECT_DOUBLE_EQ(common->sinceEvent, c.common->sinceEvent) << c.name;
        EXPECT_EQ(common->count, c.common->count) << c.name;
        EXPECT_EQ(common->instrument, c.common->instrument) << c.name;
    }
}

}   // namespace

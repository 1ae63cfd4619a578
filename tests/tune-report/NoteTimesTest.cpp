// When the renderings sound the module's notes, and the drum measures taken from then: a snare
// compiled here and rendered by retrace-play as review.sh renders it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "Drums.hpp"
#include "Listening.hpp"
#include "ModuleReader.hpp"
#include "NoteTimes.hpp"
#include "Parser.hpp"
#include "SoundMeasures.hpp"
#include "Writer.hpp"

namespace {

namespace fs = std::filesystem;

// A 220 Hz body under a noise burst at four times its pitch: in the first 80 ms after it sounds
// the body, not yet faded, keeps the crack share near a third; the 80 ms from its line's start
// hold less of the body, and the share reads about half.
const std::string snareTune =
    "title \"Snare\"\nspeed 6\n\ninstrument snare\n  feedback 6\n"
    "  modulator multiplier 4 level 2 attack 15 decay 9 sustain 15 release 9\n"
    "  carrier   multiplier 1 level 0 attack 15 decay 5 sustain 15 release 7\nend\n\n"
    "channel 7 snare instrument snare role drums\n\npattern beat\n  snare :4 - :8 [A3]x7 :4 -\nend\n\norder beat\n";

struct Rendered {
    fs::path dir;
    ~Rendered() { fs::remove_all(dir); }
    tunec::Tune tune;
    std::vector<std::uint8_t> module;
    tunec::ModuleSummary summary;
    review::Pcm snare;
};

Rendered render() {
    Rendered r{fs::temp_directory_path() / ("retrace-note-times-" + std::to_string(::getpid())), {}, {}, {}, {}};
    fs::create_directories(r.dir);
    std::ofstream(r.dir / "snare.tune") << snareTune;
    r.tune = tunec::parseTune("snare.tune", snareTune);
    r.module = tunec::writeModule(r.tune);
    r.summary = tunec::readModule(r.module);
    const std::string d = r.dir.string();
    const std::string commands = "'" TUNEC "' --out '" + d + "' '" + d + "/snare.tune' && '" RETRACE_PLAY "' '" + d +
                                 "/snare.rad' --wav '" + d + "/mix.wav' --stems '" + d + "' >/dev/null";
    if (std::system(commands.c_str()) == 0) r.snare = review::readWav(r.dir / "channel-7.wav").value_or(review::Pcm{});
    return r;
}

TEST(NoteTimes, ANoteSoundsWhereTheMeasuresLookForItAndTheDrumsAreMeasuredFromThere) {
    const Rendered r = render();
    ASSERT_FALSE(r.snare.samples.empty()) << "cannot render";
    const auto struck = std::find_if(r.summary.events.begin(), r.summary.events.end(),
                                     [](const tunec::NoteEvent& e) { return e.semitone >= 0; });
    ASSERT_NE(struck, r.summary.events.end());
    const tunec::NoteEvent& first = *struck;
    ASSERT_EQ(first.tick, 24);   // line 4 at speed 6

    // The stem is silent until the first hit; it rises above -60 dBFS within a millisecond of
    // the moment the measures take for the hit's start, where its line starts 28.5 ms earlier.
    std::size_t onset = 0;
    while (onset < r.snare.samples.size() && std::abs(r.snare.samples[onset]) < 33) ++onset;
    const double heard = static_cast<double>(onset) / r.snare.rate;
    EXPECT_NEAR(heard, review::soundsFrom(first), 0.001);
    EXPECT_EQ(review::moduleTickAt(heard + 0.002), first.tick);

    // The report's crack figure is the hits' own, measured from when they sound, and differs
    // from one measured a tick early by far more than the report's rounding.
    const auto listening = review::listen(r.tune, r.summary, r.module, r.dir);
    ASSERT_TRUE(listening);
    ASSERT_EQ(listening->drums.size(), 1U);
    const auto& snare = listening->drums[0];
    EXPECT_EQ(snare.kind, review::DrumKind::snare);
    EXPECT_EQ(snare.hits, 7);
    ASSERT_TRUE(snare.median);
    const double fromSound = *review::crackShare(r.snare.samples, r.snare.rate, {heard, heard + 1});
    const double fromLine =
        *review::crackShare(r.snare.samples, r.snare.rate, {heard - review::tickSeconds(1), heard + 1});
    EXPECT_NEAR(*snare.median, fromSound, 0.01);
    EXPECT_NEAR(fromSound, 0.35, 0.05);
    EXPECT_GT(fromLine - fromSound, 0.1);
}

}   // namespace

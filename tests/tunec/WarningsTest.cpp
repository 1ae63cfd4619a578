// The compiler's warnings: small tunes for each kind, the source's "intended" mark, and a
// tune that gives none.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Parser.hpp"
#include "Warnings.hpp"
#include "Writer.hpp"

namespace {

// Compiles small tunes from text and checks which faults the compiler reports, on which line and
// in what words. Each tune is this shared header with a test's own patterns appended, so expected
// line numbers count on from the header's last line, and a line added to it would shift them all.
// The text goes through parseTune and then checkTune, whose warnings are compared either as line
// and kind or as the full sentence from describe. The three instruments differ in how long they
// sound: organ holds its level, chime fades slowly and pluck fades fast, which decides whether a
// restarted note is reported.
constexpr const char* header = R"(speed 3
instrument organ
  modulator level 30 attack 15 decay 0 sustain 0 release 8
  carrier level 0 attack 15 decay 0 sustain 0 release 8 sustained
end
instrument pluck
  modulator level 30 attack 15 decay 10 sustain 8 release 8
  carrier level 0 attack 15 decay 10 sustain 8 release 8
end
instrument chime
  modulator level 30 attack 15 decay 2 sustain 4 release 4
  carrier level 0 attack 15 decay 2 sustain 4 release 4
end
channel 0 lead instrument organ role lead
channel 1 pad instrument organ role harmony
)";   // 15 lines: patterns start on line 16

// Takes the tune from text to the bare line and kind of each warning, in the order checkTune gives
// them. A tune that does not parse throws CompileError out of here, which the last test relies on.
std::vector<std::pair<int, std::string>> warningsOf(const std::string& patterns) {
    const tunec::Tune tune = tunec::parseTune("t.tune", header + patterns);
    std::vector<std::pair<int, std::string>> found;
    // The wording is left out on purpose, so that rewording a message does not break the table of
    // kinds; the tests that call describe hold the exact text.
    for (const auto& warning : tunec::checkTune(tune)) found.push_back({warning.line, warning.kind});
    return found;
}

TEST(TuneWarnings, NameTheLineAndKindOfEachFault) {
    struct Case {
        std::string name;
        std::string patterns;
        // Empty when the tune must give no warning at all.
        std::vector<std::pair<int, std::string>> warnings;
    };
    const std::vector<Case> cases{
        {"a length bound to the first note only",
         "pattern A\n  lead @pluck G4:8 G4 A4 B4\nend\norder A\n",
         {{17, "blips"}}},
        {"a run meant one line a note", "pattern A\n  lead @pluck G4:8 :1 G4 A4 B4\nend\norder A\n", {}},
        {"a note ringing through a pattern that never writes its channel",
         "pattern A\n  lead C4:64\nend\npattern B\n  pad E4:32 off\nend\norder A B\n",
         {{17, "rings"}}},
        {"a minor second against a held note",
         "pattern A\n  lead C4:16 off\n  pad C#4:16 off\nend\norder A\n",
         {{18, "rub"}}},
        {"a minor ninth against a held note",
         "pattern A\n  lead C4:16 off\n  pad C#5:16 off\nend\norder A\n",
         {{18, "rub"}}},
        {"a major seventh", "pattern A\n  lead C4:16 off\n  pad B4:16 off\nend\norder A\n", {}},
        {"a passing note", "pattern A\n  lead C4:16 off\n  pad @pluck D4:2 C#4:2 D4:12\nend\norder A\n", {}},
        {"a sustained note restarted at full level",
         "pattern A\n  lead C4:4 D4:4 off\nend\norder A\n",
         {{17, "restart"}}},
        {"a sustained note released first", "pattern A\n  lead C4:3 off D4:4 off\nend\norder A\n", {}},
        {"a released note restarted while its slow release still sounds",
         "instrument slow like organ\n  carrier release 3\nend\npattern A\n  lead @slow C4:3 off D4:4 off\nend\norder "
         "A\n",
         {{20, "restart"}}},
        {"a released note restarted once its release has fallen 30 dB",
         "instrument slow like organ\n  carrier release 3\nend\npattern A\n  lead @slow C4:3 off:40 D4:4 "
         "off\nend\norder A\n",
         {}},
        {"a note cut before the next",
         "instrument slow like organ\n  carrier release 3\nend\npattern A\n  lead @slow C4:3 cut D4:4 off\nend\norder "
         "A\n",
         {}},
        {"a slowly decaying note restarted", "pattern A\n  lead @chime C4:4 D4:4\nend\norder A\n", {{17, "restart"}}},
        {"a fast decaying arpeggio", "pattern A\n  lead @pluck :1 C4 E4 G4 C5\nend\norder A\n", {}},
        {"a speed that the groove sets back on the next line",
         "groove 6 4\npattern A\n  lead C4(speed 3) off\nend\norder A\n",
         {{18, "groove"}}},
        {"a speed written where the groove holds",
         "groove 4 4 2 2\npattern A\n  lead C4(speed 3) off\nend\norder A\n",
         {{18, "groove"}}},
        // Speed 3 and 4 lines a beat: 12 ticks. Ten steps a tick near C4 move it 25 cents.
        {"a pitch slide that leaves the note for longer than a beat",
         "pattern A\n  lead C4:2 -(up 10) -:13 off\nend\norder A\n",
         {{17, "off-pitch"}}},
        {"the same with longer beats", "beat 16\npattern A\n  lead C4:2 -(up 10) -:13 off\nend\norder A\n", {}},
        {"a pitch slide back within a beat",
         "pattern A\n  lead C4:2 -(up 10) -:2 -(down 10) -:10 off\nend\norder A\n",
         {}},
        {"a vibrato within 30 cents",
         "pattern A\n  lead C4:2 -(up 3) -(down 3) -(down 3) -(up 3) -:8 off\nend\norder A\n",
         {}},
        {"a slow glide on its way", "pattern A\n  lead C3:4 E4:48(porta 4) off\nend\norder A\n", {}},
        {"an off-pitch riser marked", "pattern A\n  lead C4:2 -:13(up 10)* off intended off-pitch\nend\norder A\n", {}},
        {"marked as intended", "pattern A\n  lead C4:4 D4:4 off intended restart\nend\norder A\n", {}},
        {"marked for another kind", "pattern A\n  lead C4:4 D4:4 off intended rub\nend\norder A\n", {{17, "restart"}}},
    };
    // The whole lists are compared, so an extra warning, a missing one or a different order fails
    // the case.
    for (const auto& c : cases) EXPECT_EQ(warningsOf(c.patterns), c.warnings) << c.name;
}

// A rub against an echo is said at the note the source wrote, naming the note the echo repeats.
TEST(TuneWarnings, ARubAgainstAnEchoNamesTheNoteItEchoes) {
    const std::string echo = "channel 2 echo instrument organ echo lead delay 8\npattern A\n  lead E5:6 off:58\n";
    // The pad comes in after the echo, and before it.
    for (const auto& [pad, ticks] : {std::pair{"-:9 F5:8 off", "15"}, std::pair{"-:7 F5:12 off", "18"}}) {
        const tunec::Tune tune =
            tunec::parseTune("t.tune", header + echo + "  pad " + std::string(pad) + "\nend\norder A\n");
        const std::vector<tunec::Warning> warnings = tunec::checkTune(tune);
        // The assertion leaves the test here if the count is wrong, so warnings[0] below is not
        // read from an empty list.
        ASSERT_EQ(warnings.size(), 1u) << pad;
        EXPECT_EQ(tunec::describe(tune, warnings[0]),
                  "t.tune:19: warning: channel pad: F5 sounds a semitone from the echo of lead's E5 (file line 18), 8 "
                  "lines late on channel echo, for " +
                      std::string(ticks) + " ticks [rub]")
            << pad;
    }
}

// A restart names the note it cuts short, the pattern that note came from, and how loud it still is.
TEST(TuneWarnings, ARestartSaysWhatItRestartsAndWhere) {
    // G1 takes 63 lines and its off the last of the pattern's 64, so F1 at the top of verse comes
    // one line, 3 ticks, after the release. The slow carrier release leaves it near full level by
    // then. The pattern lines are 20 and 23, after the header and the three instrument lines.
    const tunec::Tune tune = tunec::parseTune(
        "t.tune",
        header + std::string("instrument slow like organ\n  carrier release 3\nend\n"
                             "pattern bridge\n  lead @slow G1:63 off\nend\npattern verse\n  lead @slow F1:4 off\nend\n"
                             "order bridge verse\n"));
    const std::vector<tunec::Warning> warnings = tunec::checkTune(tune);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(tunec::describe(tune, warnings[0]),
              "t.tune:23: warning: channel lead: F1 restarts G1 (left over from pattern bridge), released 3 ticks "
              "before and still at "
              "about -1 dB, a click (give its instrument a faster carrier release, release it earlier, or use another "
              "channel) [restart]");
}

// An echo left ringing into a pattern that writes its channel is named as the echo, and the
// remedy lies in the source's notes or the new pattern's start, not in an 'off' on the echo.
TEST(TuneWarnings, ARestartOfAnEchoLeftRingingSaysWhereTheRemedyLies) {
    const std::string slow = "instrument slow like organ\n  carrier release 3\nend\n";   // lines 16-18
    const std::string echo = "channel 2 echo echo lead delay 3\n";
    const std::string late = "pattern a\n  lead @slow :60 - :1 D4 off -:2\nend\n";   // its echo starts on line 63
    // The two cases differ only in where G4 starts. On the first line of pattern b it takes the
    // place of the echo's release, so the echo is still at full level. One line later, after the
    // hold, the release has been played and is 3 ticks old, so the message offers other remedies.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"  echo @organ G4:8 off",
         "t.tune:24: warning: channel echo: G4 restarts the echo of lead's D4 (file line 21), which rings into "
         "pattern b while it still sounds near full level, a click (its echo starts on the last line of pattern a, "
         "too late to be released there: move lead's D4 a line or more earlier, or leave this channel's first line "
         "in pattern b free) [restart]"},
        {"  echo - @organ G4:8 off",
         "t.tune:24: warning: channel echo: G4 restarts the echo of lead's D4 (file line 21), which rings into "
         "pattern b, released 3 ticks before and still at about -1 dB, a click (give its instrument a faster carrier "
         "release, end lead's D4 sooner, or start this channel's notes in pattern b later) [restart]"},
    };
    for (const auto& [written, message] : cases) {
        const tunec::Tune tune =
            tunec::parseTune("t.tune", header + slow + echo + late + "pattern b\n" + written + "\nend\norder a b\n");
        const std::vector<tunec::Warning> warnings = tunec::checkTune(tune);
        ASSERT_EQ(warnings.size(), 1u) << written;
        EXPECT_EQ(tunec::describe(tune, warnings[0]), message);
    }
}

// Notes are named as the source spelt them; a pitch the source did not write as such (a
// transposed macro's note, a glide's start) takes the accidental of the note it comes from.
TEST(TuneWarnings, NameNotesInTheSourcesSpelling) {
    // Two of these need arithmetic. The riff is Ab3 raised two semitones, hence Bb3; its slide
    // covers 83 cents in three ticks, about 28 a tick, so the first tick stays within 30 cents and
    // the 41 ticks are the other two plus 39 for the 13 held lines. The refused glide has 421
    // steps to go and covers 60 in its 6 ticks, leaving 361; 421 over 6 rounds up to 71 a tick,
    // and 421 at 30 a line needs 15 lines, 13 more than it has.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"pattern A\n  lead Bb4:16 off\n  pad Cb5:16 off\nend\norder A\n",
         "t.tune:18: warning: channel pad: Cb5 sounds a semitone from Bb4 held on channel lead for 48 ticks [rub]"},
        {"pattern A\n  lead Eb4:4 Db4:4 off\nend\norder A\n",
         "t.tune:17: warning: channel lead: Db4 restarts Eb4 while it still sounds near full level, a click (release "
         "it first with 'off', give it a faster decay, or use another channel) [restart]"},
        {"channel 2 echo instrument organ echo lead delay 8\npattern A\n  lead Eb5:6 off:58\n  pad -:9 Fb5:8 "
         "off\nend\norder A\n",
         "t.tune:19: warning: channel pad: Fb5 sounds a semitone from the echo of lead's Eb5 (file line 18), 8 lines "
         "late on channel echo, for 15 ticks [rub]"},
        {"define riff Ab3\npattern A\n  lead riff+2:2 -(up 10) -:13 off\nend\norder A\n",
         "t.tune:18: warning: channel lead: Bb3 sounds up to 83 cents sharp (near B3) for 41 ticks, a beat or more: a "
         "slide moves it off its note [off-pitch]"},
        {"pattern A\n  lead Eb3:4 Gb4:2(porta 10) Ab4\nend\norder A\n",
         "t.tune:17: channel lead: the glide to Gb4 from Eb3 does not arrive within its note: at 10 steps a tick for 6 "
         "ticks it stops 361 steps (1262 cents) short; write (porta 71) or give the note 13 more lines"},
        {"pattern A\n  lead Cb0\nend\norder A\n", "t.tune:17: note Cb0 is outside C#0..C8"},
    };
    for (const auto& [patterns, message] : cases) {
        // Gathers either the warnings or the compile error, so one table can hold both; a second
        // warning would be appended and fail the comparison.
        std::string said;
        try {
            const tunec::Tune tune = tunec::parseTune("t.tune", header + patterns);
            // Called only for the errors it may throw; the module itself is dropped.
            tunec::writeModule(tune);
            for (const auto& warning : tunec::checkTune(tune)) said += tunec::describe(tune, warning);
        } catch (const tunec::CompileError& error) {
            said = error.what();
        }
        EXPECT_EQ(said, message) << patterns;
    }
}

// The mark must be followed by a kind the compiler knows: one with no kind and one with a made-up
// kind are both compile errors, so a misspelt mark cannot pass unnoticed.
TEST(TuneWarnings, IntendedNamesKnownKinds) {
    for (const std::string mark : {"intended", "intended clicks"}) {
        EXPECT_THROW(warningsOf("pattern A\n  lead C4 " + mark + "\nend\norder A\n"), tunec::CompileError) << mark;
    }
}

}   // namespace

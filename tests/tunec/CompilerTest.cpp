// The tune compiler: faults point at file and line, and a small tune compiles to known bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ModuleReader.hpp"
#include "Parser.hpp"
#include "Warnings.hpp"
#include "Writer.hpp"
#include "music/ModuleFormat.hpp"
#include "play/TuneRun.hpp"
#include "play/TuneSound.hpp"

namespace {

constexpr const char* header = R"(speed 3
instrument pluck
  feedback 3
  modulator multiplier 2 level 22 attack 15 decay 8 sustain 15 release 8 ksl 3 tremolo
  carrier multiplier 1 level 0 attack 15 decay 6 sustain 15 release 7 ksr waveform half sustained
end
channel 0 lead instrument pluck
)";

// Parses and writes in one go, so a fault found in either stage leaves as the same exception. A
// test that calls this directly fails on the uncaught exception; tests that expect a fault go
// through faultOf instead. The name 't.tune' is what the expected messages begin with.
std::vector<std::uint8_t> compile(const std::string& text) {
    return tunec::writeModule(tunec::parseTune("t.tune", text));
}

// Turns a compile into text that can be compared: the message of the CompileError, which may hold
// several lines when the source has several faults. Other exception types pass through and fail
// the test.
std::string faultOf(const std::string& text) {
    try {
        compile(text);
    } catch (const tunec::CompileError& error) {
        return error.what();
    }
    // Reached when the source compiles. The text matches no expected message, so a fault that
    // stops being detected shows up as a plain mismatch.
    return "no fault";
}

TEST(TuneCompiler, SmallTuneGivesExactBytes) {
    auto module = compile(std::string(header) + "pattern A length 4\n  lead C4 E4(vol 40) - off\nend\norder A\n");
    std::string signature = "RAD by REALiTY!!";
    std::vector<std::uint8_t> expected(signature.begin(), signature.end());
    auto append = [&](std::initializer_list<int> bytes) {
        for (int b : bytes) expected.push_back(static_cast<std::uint8_t>(b));
    };
    append({0x10, 0x03});
    append({1, 0x31, 0x82, 0x00, 0x56, 0xF6, 0xF8, 0xF7, 0xF8, 0x06, 0x01, 0x00});   // pluck
    append({2, 0x01, 0x01, 0x3F, 0x3F, 0xF0, 0xF0, 0x0F, 0x0F, 0x00, 0x00, 0x00});   // the silent instrument
    append({0x00, 1, 0x00});                                                         // list end, order
    // Offset of the pattern table. What precedes it is 16 bytes of signature, 2 of head, 12 for
    // each of the two instruments and 3 for the list end and order, so the table starts at 45.
    std::size_t table = expected.size();
    expected.resize(table + 64, 0);
    // The table's first entry is the offset of the only pattern, which follows the 64 table bytes
    // at 45 + 64 = 109. That fits in one byte, so the zero fill from the resize already supplies
    // the rest. A longer prefix that pushed the offset past 255 would need the high byte written
    // too.
    expected[table] = static_cast<std::uint8_t>(table + 64);
    // Line 0: C4 (octave 3, note 12) on the lead; every other channel released with the silent
    // instrument, the last one setting the speed back to 3 after the break that ends the loop.
    append({0x00, 0x00, 0x3C, 0x10});
    // Channels 1 to 7 share one form and can be looped. Channel 8 is written apart because it is
    // the last on the line, which sets the high bit of its number (0x88), and because it alone
    // carries the speed.
    for (int channel = 1; channel <= 7; ++channel) append({channel, 0x0F, 0x20});
    append({0x88, 0x0F, 0x2F, 3});
    append({0x01, 0x80, 0x44, 0x1C, 40});   // E4 at volume 40
    // The key-off; speed 2, so the breaking line lasts 3 ticks like the others; the break that ends 4 lines.
    append({0x83, 0x00, 0x0F, 0x00, 0x07, 0x00, 0x0F, 2, 0x88, 0x00, 0x0D, 0});
    EXPECT_EQ(module, expected);
}

TEST(TuneCompiler, RepeatsMacrosTransposeAndSlidesExpandToLines) {
    auto module = compile(std::string(header) +
                          "define riff :2 A2 off\n"
                          "pattern A\n  lead [riff]x2 riff+3 C3:3(porta 20)* -:2(fade 4)* G3(down 100)\n"
                          "end\norder A\n");
    tunec::ModuleSummary summary = tunec::readModule(module);
    // The reader reports trouble in the summary rather than by throwing, so it has to be asked.
    // ASSERT stops the test here with the reader's own message, before the comparisons below
    // mislead.
    ASSERT_FALSE(summary.error) << *summary.error;
    std::vector<std::pair<int, int>> leadNotes;   // (line, semitone) of the lead's events
    for (const auto& event : summary.events)
        if (event.channel == 0) leadNotes.push_back({event.line, event.semitone});
    // Semitones count from C0 as 0, so A2 is 2 * 12 + 9 = 33 and three higher gives 36; a key-off
    // reads as -1. The hold on 15 and 16 makes no entry because it starts no note, though its
    // slide is stored.
    std::vector<std::pair<int, int>> expected{{0, 33}, {2, -1},  {4, 33},  {6, -1},
                                              {8, 36}, {10, -1}, {12, 36}, {17, 43}};
    EXPECT_EQ(leadNotes, expected);
    // These come from down, porta and fade. There is no speed or break effect in the set, since
    // the tune keeps one speed and the pattern runs its full 64 lines.
    EXPECT_EQ(summary.effects, (std::set<int>{0x2, 0x3, 0xA}));
    // Six lines for the notes and key-offs, five for the slides that '*' repeats on every line
    // they last, and one for the last note: 6 + 5 + 1 = 12.
    EXPECT_EQ(summary.storedLines, 12);   // lines 0 2 4 6 8 10, the slides on 12..16, the kick on 17
}

// The inner repeat is written out first, giving A B B; the outer one doubles that, and the last A
// stands outside both brackets.
TEST(TuneCompiler, OrderRepeatsExpandAsNoteLineRepeatsDo) {
    const tunec::Tune tune = tunec::parseTune("t.tune", std::string(header) +
                                                            "pattern A\n  lead C4\nend\npattern B\n  lead D4\nend\n"
                                                            "order [ A [ B ]x2 ]x2 A\n");
    EXPECT_EQ(tune.order, (std::vector<std::string>{"A", "B", "B", "A", "B", "B", "A"}));
    // The list holds 255 entries, written in one line or several.
    const std::string full = std::string(header) + "pattern A\n  lead C4\nend\norder [ A ]x200\norder [ A ]x55\n";
    // Exactly at the limit: 200 + 55 entries from two order lines that add up. The first entry too
    // many is tried among the faults further down.
    EXPECT_EQ(tunec::parseTune("t.tune", full).order.size(), 255u);
}

// K carries an effect of its own, and a use may add a length or an effect from outside. An effect
// given at the use takes the place of the one in the macro, so it does not count as two effects on
// one line.
TEST(TuneCompiler, NamedSoundTakesTheLengthAndEffectOfItsUse) {
    auto module =
        compile(std::string(header) + "define K G3(down 100)\npattern A\n  lead K:4 K(vol 30) cut\nend\norder A\n");
    tunec::ModuleSummary summary = tunec::readModule(module);
    std::vector<std::tuple<int, int, int>> lead;   // line, semitone, volume
    for (const auto& event : summary.events)
        if (event.channel == 0) lead.push_back({event.line, event.semitone, event.volume});
    std::vector<std::tuple<int, int, int>> expected{{0, 43, 63}, {4, 43, 30}, {5, -1, 0}};
    EXPECT_EQ(lead, expected);
    EXPECT_EQ(summary.effects, (std::set<int>{0x2, 0xC}));   // the first use slides, the second sets a volume instead
}

// The tune ends at speed 6 but begins at 3, so the pattern itself must set 3 again on its first
// line. Without that the second entry would run all 64 lines at 6 and take 384 ticks instead of
// 288.
TEST(TuneCompiler, SpeedIsRestoredOnTheFirstLineWhenTheTuneChangesIt) {
    auto module = compile(std::string(header) + "pattern A\n  lead C4:32 C4(speed 6)\nend\norder A A\n");
    tunec::ModuleSummary summary = tunec::readModule(module);
    // Each entry has 32 lines at 3 ticks and 32 at 6, 288 in all, and the order plays it twice:
    // 576.
    EXPECT_EQ(summary.loopTicks, 2 * (32 * 3 + 32 * 6));
}

// The groove wins over the header's 'speed 3', which here is the second line of the source. Its
// four steps add up to 12 ticks and go round 16 times in 64 lines, so each entry lasts 192 ticks.
TEST(TuneCompiler, GrooveSetsTheSpeedWhereverItChanges) {
    auto module =
        compile(std::string("groove 4 4 2 2\n") + header + "pattern A\n  lead C4 D4(vol 40) E4 F4\nend\norder A A\n");
    tunec::ModuleSummary summary = tunec::readModule(module);
    EXPECT_EQ(summary.loopTicks, 2 * 16 * (4 + 4 + 2 + 2));
    // The speed changes on the 32 even lines, in slots the notes leave free; lines 1 and 3 hold D4 and F4.
    EXPECT_EQ(summary.storedLines, 34);
    EXPECT_EQ(summary.effects, (std::set<int>{0xC, 0xF}));
}

// How many ticks each line lasts on the player itself, over the first `lines` lines.
std::vector<int> lineTicks(const std::vector<std::uint8_t>& module, std::size_t lines) {
    // Measures by playing: the tick of each line played is noted, and a line's length is the
    // distance to the next line's start. This catches timing that the stored speeds alone would
    // not show, such as the extra tick of a line that breaks.
    std::vector<std::uint64_t> starts;
    play::PlayMachine machine;
    play::playTune({module.data(), static_cast<std::uint32_t>(module.size())}, 64 * 32, machine,
                   [&](std::uint64_t tick, const music::TickReport& report) {
                       if (report.linePlayed) starts.push_back(tick);
                   });
    std::vector<int> ticks;
    // The last line noted has no successor and so gives no length. If the player stops too soon
    // the result is shorter than asked for, which makes the caller's comparison fail instead of
    // passing on fewer lines.
    for (std::size_t i = 1; i < starts.size() && ticks.size() < lines; ++i)
        ticks.push_back(static_cast<int>(starts[i] - starts[i - 1]));
    return ticks;
}

// A line that breaks out of its pattern lasts one tick more than its speed says, so the compiler
// stores a speed one lower there and puts the right one back on the next line played. The lengths
// heard must then be the ones written.
TEST(TuneCompiler, PatternsEndingEarlyKeepTheTempo) {
    struct Case {
        // Printed when a case fails, to tell which of the sources it was.
        std::string name;
        std::string source;
        std::vector<int> ticks;   // of the first lines, two passes of the order list
    };
    // The first and last cases show what a new pattern resets. In the last, the groove 4 2 over
    // three lines gives 4 2 4 and then starts over, instead of going on with 2. In the third, the
    // speed 5 of the last line must not carry into the next pass, which begins at 3 again.
    const std::vector<Case> cases{
        {"a short pattern",
         std::string(header) + "pattern A length 3\n  lead C4 D4 E4\nend\norder A A\n",
         {3, 3, 3, 3, 3, 3, 3, 3, 3}},
        {"a written break", std::string(header) + "pattern A\n  lead C4 D4(break 0)\nend\norder A\n", {3, 3, 3, 3}},
        {"a speed set on the breaking line",
         std::string(header) + "pattern A length 3\n  lead C4 D4 E4(speed 5)\nend\norder A\n",
         {3, 3, 5, 3, 3, 5}},
        {"a groove",
         "groove 4 2\n" + std::string(header) + "pattern A length 3\n  lead C4 D4 E4\nend\norder A\n",
         {4, 2, 4, 4, 2, 4}},
    };
    // The length of the expected list decides how many lines are measured, so a case can be
    // extended by adding numbers to it.
    for (const auto& c : cases) EXPECT_EQ(lineTicks(compile(c.source), c.ticks.size()), c.ticks) << c.name;
}

TEST(TuneCompiler, DescriptionLinesAreSeparatedAsTheFormatSaysAndTitleTheSound) {
    // Built from the format's own constant, so the expected text follows the format header and no
    // second copy of the value is kept here.
    const std::string lineEnd(1, static_cast<char>(music::descriptionLineEnd));
    struct Case {
        std::string lines;         // description directives
        std::string description;   // as stored
        std::string title;         // of the VGM log
    };
    // The description is stored as written, while the title is picked from it: the first line that
    // is not empty, with the spaces around it removed. An empty first line therefore still stores
    // its separator, but the title becomes 'Second'. No directive at all leaves both empty.
    const std::vector<Case> cases{
        {"description \"Neon Highway\"\n", "Neon Highway", "Neon Highway"},
        {"description \"Downpour\"\ndescription \"rain on the bass\"\n", "Downpour" + lineEnd + "rain on the bass",
         "Downpour"},
        {"description \"\"\ndescription \"Second\"\n", lineEnd + "Second", "Second"},
        {"description \"  Spaced out  \"\n", "  Spaced out  ", "Spaced out"},
        {"", "", ""},
    };
    // Both results are read from the compiled bytes, one by the compiler's reader and one by the
    // player, so the two must agree on how a description is stored.
    for (const auto& c : cases) {
        const auto module = compile(c.lines + header + "pattern A\n  lead C4\nend\norder A\n");
        EXPECT_EQ(tunec::readModule(module).description, c.description) << c.lines;
        EXPECT_EQ(play::moduleTitle({module.data(), static_cast<std::uint32_t>(module.size())}), c.title) << c.lines;
    }
}

TEST(TuneCompiler, EchoChannelCopiesTheSourceLaterAndSofter) {
    auto module = compile(std::string(header) +
                          "channel 1 echo echo lead delay 3 soften 10\n"
                          "pattern A\n  lead C4:4 D4:4 E4(vol 50)\nend\norder A\n");
    tunec::ModuleSummary summary = tunec::readModule(module);
    std::vector<std::tuple<int, int, int>> echoes;   // line, semitone, volume
    // Key-offs on the echo channel have a negative semitone and are left out, as this test is
    // about the copied notes alone.
    for (const auto& event : summary.events)
        if (event.channel == 1 && event.semitone >= 0) echoes.push_back({event.line, event.semitone, event.volume});
    std::vector<std::tuple<int, int, int>> expected{{3, 48, 53}, {7, 50, 53}, {11, 52, 40}};
    EXPECT_EQ(echoes, expected);
}

// An echo that spills past a pattern's end sounds at the start of the next one when that one
// leaves the echo channel alone and every way into it leaves the same echoes; never into the
// tune's first entry.
TEST(TuneCompiler, EchoesGoOnIntoTheNextPatternWhereTheyFitCleanly) {
    const std::string tune = std::string(header) +
                             "channel 1 echo echo lead delay 3 soften 10\n"
                             "pattern A\n  lead C4:62 :1 D4 E4\nend\n"
                             "pattern B\n  lead C4:62 :1 F4 G4\nend\n"
                             "pattern H\n  lead C4\n  echo C5@pluck\nend\n";
    // The echo's notes, (line, semitone), in the order list's entry `position`.
    const auto echoes = [&](const std::string& order, int position) {
        // Positions count from 0 in the expanded order. Choosing by position rather than by
        // pattern lets a test look at one particular playing of a pattern that occurs more than
        // once.
        std::vector<std::pair<int, int>> notes;
        for (const auto& event : tunec::readModule(compile(tune + "order " + order + "\n")).events)
            if (event.channel == 1 && event.semitone >= 0 && event.orderPosition == position)
                notes.push_back({event.line, event.semitone});
        return notes;
    };
    using Notes = std::vector<std::pair<int, int>>;
    const Notes own{{3, 48}};                        // the echo of the pattern's own C4
    const Notes afterA{{1, 50}, {2, 52}, {3, 48}};   // A's last D4 and E4 go on
    EXPECT_EQ(echoes("A B", 1), afterA);
    EXPECT_EQ(echoes("H A B A B", 4), afterA);   // every way into B comes from A
    // The order list can play the same pattern at several places, so it can take in an echo only
    // if that echo is right at each of them. Here the tails of A and B differ, D4 E4 against F4
    // G4, and B keeps just its own.
    EXPECT_EQ(echoes("H A B B", 3), own);        // B comes after A and after B: unlike echoes
    // Taking the tail in would also make it sound at the very start of the tune, before anything
    // had been played to echo.
    EXPECT_EQ(echoes("A A", 1), own);            // A also starts the tune
    EXPECT_EQ(echoes("H B", 1), own);            // H writes the echo channel itself
}

// Where an echo's tail is dropped, its last note is released rather than left ringing into the
// next pattern: on the last free line after it, else on the next pattern's first line when that
// line is free and everything coming into it ends there.
TEST(TuneCompiler, ADroppedEchoTailReleasesTheEchosLastNote) {
    const std::string tune = std::string(header) +
                             "channel 1 echo echo lead delay 3 soften 10\n"
                             "pattern held\n  lead :58 - :4 D4 :1 off -\nend\n"   // echo: D4 on 61, off on 65
                             "pattern late\n  lead :60 - :1 D4 off -:2\nend\n"    // echo: D4 on 63, off on 64
                             "pattern writes\n  echo @pluck G4:8 off\nend\n"      // line 0 taken
                             "pattern rests\n  echo - @pluck G4:8 off\nend\n"     // line 0 free
                             "pattern rings\n  lead E4:64\n  echo :60 - C4@pluck:4\nend\n"   // a written note left on
                             "pattern quiet\n  lead E4\nend\n";
    // The echo channel's key-offs as (order position, line), less the release at the tune's start.
    const auto offs = [&](const std::string& order) {
        // Gathers where the echo channel is released. The test on the tick drops the release a
        // silent channel gets as the tune starts, which every order beginning with 'held' or
        // 'late' would otherwise show.
        std::vector<std::pair<int, int>> found;
        for (const auto& event : tunec::readModule(compile(tune + "order " + order + "\n")).events)
            if (event.channel == 1 && event.semitone < 0 && event.tick > 0)
                found.push_back({event.orderPosition, event.line});
        return found;
    };
    using Offs = std::vector<std::pair<int, int>>;
    EXPECT_EQ(offs("held writes"), (Offs{{0, 63}, {1, 8}}));
    EXPECT_EQ(offs("held quiet"), (Offs{{1, 1}})) << "the tail goes on, with its own off";
    EXPECT_EQ(offs("late rests"), (Offs{{1, 0}, {1, 9}}));
    EXPECT_EQ(offs("late writes"), (Offs{{1, 8}})) << "no free line: the next note ends it";
    EXPECT_EQ(offs("late rests rings rests"), (Offs{{1, 9}, {3, 9}})) << "line 0 would cut the written note short";
}

// The path comes from the build as a macro. A file that cannot be opened gives an empty text,
// which the tests below notice because none of the passages they look for is found.
std::string tuneLanguageDocument() {
    std::ifstream in(TUNE_LANGUAGE_DOCUMENT);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The limits the document gives are the ones the tests above hold the compiler to.
TEST(TuneCompiler, TheDocumentGivesTheRangeAndInstrumentLimitTheCompilerKeeps) {
    const std::string document = tuneLanguageDocument();
    EXPECT_NE(document.find("Range C#0..C8"), std::string::npos);
    // The numbers are taken from the compiler's constant and the words from the document, so
    // changing either the limit or the wording fails here until both agree.
    EXPECT_NE(document.find("A module holds at most " + std::to_string(tunec::maxInstruments) + " instruments"),
              std::string::npos);
    // One fewer than the limit, because the 'silent' instrument that the compiler may add takes a
    // place as well.
    EXPECT_NE(document.find("has " + std::to_string(tunec::maxInstruments - 1) + " instruments of its own"),
              std::string::npos);
}

TEST(TuneCompiler, TheDocumentsWholeTuneCompilesLoopsAndGivesNoWarnings) {
    std::string document = tuneLanguageDocument();
    std::size_t section = document.find("## A whole tune");
    ASSERT_NE(section, std::string::npos);
    // The example is the first block after the heading, and it must open with a bare fence: the
    // search wants the line end right behind the three backquotes and skips those 4 characters. A
    // language name on the fence would make this match a later one.
    std::size_t start = document.find("```\n", section) + 4;
    std::size_t end = document.find("```", start);
    const tunec::Tune tune = tunec::parseTune("example.tune", document.substr(start, end - start));
    tunec::ModuleSummary summary = tunec::readModule(tunec::writeModule(tune));
    ASSERT_FALSE(summary.error);
    // 768 ticks. An edit to the document's example that changes its length or speed has to change
    // this number too.
    EXPECT_EQ(summary.loopTicks, 2 * 64 * 6);
    // Adds a failure for each warning rather than stopping at the first, so one run lists
    // everything the example would be warned about.
    for (const auto& warning : tunec::checkTune(tune)) ADD_FAILURE() << tunec::describe(tune, warning);
}

TEST(TuneCompiler, FaultsNameFileLineAndReason) {
    const std::string p = std::string(header);   // 7 lines
    struct Case {
        std::string source;
        // How the message begins. The comparison accepts any ending, so a case may stop once the
        // reason is clear.
        std::string fault;
    };
    const std::vector<Case> cases{
        {"tempo 5\n", "t.tune:1: unknown directive 'tempo'"},
        {p + "pattern A\n  lead B8\nend\norder A\n", "t.tune:9: note B8 is outside C#0..C8"},
        {p + "pattern A\n  lead C4@organ\nend\norder A\n", "t.tune:9: instrument 'organ' is not defined"},
        {p + "pattern A\n  lead C4:60 D4:5\nend\norder A\n",
         "t.tune:9: channel lead ends on line 64 of pattern A, 1 line too many"},
        {p + "pattern A\n  lead C4(vol 70)\nend\norder A\n", "t.tune:9: effect 'vol' takes 0..63, not 70"},
        {p + "pattern A\n  lead C4(wobble 3)\nend\norder A\n", "t.tune:9: unknown effect 'wobble'"},
        {p + "pattern A\n  lead C4(vol 30)*\nend\norder A\n", "t.tune:9: only slides"},
        {p + "pattern A\n  lead [C4 D4\nend\norder A\n", "t.tune:9: '[' without ']'"},
        {p + "pattern A\n  lead [C4 D4]5\nend\norder A\n", "t.tune:9: repeat ']5' must be ]x1..]x64"},
        {p + "pattern A\n  lead C4\nend\norder [ A ]5\n", "t.tune:11: repeat ']5' must be ]x1..]x255"},
        {p + "pattern A\n  lead C4\nend\norder [ A\n", "t.tune:11: '[' without ']'"},
        {p + "pattern A\n  bass C4\nend\norder A\n", "t.tune:9: 'bass' is not a channel"},
        {p + "pattern A\n  lead C4\nend\norder A B\n", "t.tune:11: pattern 'B' is not defined"},
        {p + "pattern A\n  lead C4\nend\norder [ A ]x255\norder A\n",
         "t.tune:12: the order list is longer than 255 entries"},
        {p + "\ndescription \"zero" + std::string(1, '\0') + "\"\npattern A\n  lead C4\nend\norder A\n",
         "t.tune:9: the description cannot hold a zero byte"},
        {p + "pattern A\n  lead C4\n", "t.tune:8: pattern 'A' has no 'end'"},
        {p + "pattern A\n  lead C4(break 0) - D4\nend\norder A\n",
         "t.tune:9: pattern A plays on line 2, after its '(break)' on line 0 ends it"},
        {"speed 4\ninstrument x\n  modulator level 1 attack 2 decay 3 sustain 4 release 5\n"
         "  carrier level 1 attack 2 sustain 4 release 5\nend\n",
         "t.tune:2: instrument 'x': carrier needs decay"},
        {"speed 4\ninstrument x\n  modulator multiplier 11 level 1\nend\n",
         "t.tune:3: multiplier must be 0.5, 1..10, 12 or 15, not 11"},
        {"speed 4\ninstrument x\n  carrier ksl 2\nend\n", "t.tune:3: ksl must be 0, 1.5, 3 or 6"},
        {"speed 40\n", "t.tune:1: speed must be 1..31, not 40"},
        {"beat 0\n", "t.tune:1: beat must be 1..64, not 0"},
        {"bar 2 4\n", "t.tune:1: bar takes one number, the beats a bar"},
        {p + "verses A B\npattern A\n  lead C4\nend\npattern B\n  lead C4\nend\norder A\n",
         "t.tune:8: verses: pattern 'B' is not in the order"},
        {p + "pattern A\n  lead C4\nend\n", "t.tune:10: the tune has no 'order'"},
        {"speed 1" + p.substr(7) + "pattern A length 4\n  lead C4\nend\norder A\n",
         "t.tune:8: pattern A ends early at speed 1: its last line cannot be made one tick shorter"},
        {p + "pattern B length 4\n  lead C4\nend\npattern F\n  lead C4(speed 5)\nend\npattern Z\n  lead C4\nend\norder "
             "Z B F B\n",
         "t.tune:8: pattern B ends at speed 3 in one place and 5 in another"},
        {p + "pattern A length 4\n  lead C4\nend\npattern F\n  lead C4(speed 4)\nend\npattern Q\n  lead C4\nend\norder "
             "A Q F Q\n",
         "t.tune:14: pattern Q line 0 would last 3 ticks instead of 4"},
    };
    // rfind with start 0 looks at the beginning only, so this is a test for a prefix: it gives 0
    // on a match and npos otherwise.
    for (const auto& c : cases)
        EXPECT_EQ(faultOf(c.source).rfind(c.fault, 0), 0u) << "want: " << c.fault << "\ngot: " << faultOf(c.source);

    std::string many = p;
    std::string order = "order";
    for (int i = 0; i < 33; ++i) {
        many += "pattern P" + std::to_string(i) + "\n  lead C4\nend\n";
        order += " P" + std::to_string(i);
    }
    EXPECT_EQ(faultOf(many + order + "\n"),
              "t.tune:" + std::to_string(8 + 3 * 33) + ": more than 32 different patterns in the order list");
}

// The slips a newcomer makes, each answered with the line to change and what to write there.
TEST(TuneCompiler, FaultsSayWhatToWriteInstead) {
    // The second channel adds a line, so here a pattern head is on 9 and its first note line on
    // 10, one further down than in the test before.
    const std::string p = std::string(header) + "channel 1 bass instrument pluck\n";   // 8 lines
    const std::string a = "pattern A\n";                                               // line 9
    struct Case {
        std::string source;
        std::string fault;
    };
    const std::vector<Case> cases{
        {p + a + "  lead :16 C4 D4\n  lead E4 F4 G4:8\nend\norder A\n",
         "t.tune:11: channel lead ends on line 71 of pattern A, 8 lines too many for its 64 (0..63): 'G4:8' is the "
         "first token past line 63 (on line 64)"},
        {p + "define riff :8 A2 A3\n" + a + "  bass C4:60 riff\nend\norder A\n",
         "t.tune:11: channel bass ends on line 75 of pattern A, 12 lines too many for its 64 (0..63): 'A2' in macro "
         "riff, from line 60, "
         "crosses line 63"},
        {p + "define k :8 C4 X9\n" + a + "  lead k\nend\norder A\n",
         "t.tune:9: in macro k, used on line 11: cannot read 'X9' (a note is a letter A..G, '#' or 'b', an octave: "
         "C#4; or '-', 'off', "
         "'cut', ':N', '@instrument' or a macro)"},
        {p + "define k C4@organ\ndefine beat :4 k k\n" + a + "  lead beat\nend\norder A\n",
         "t.tune:9: in macro k inside macro beat, used on line 12: instrument 'organ' is not defined (defined: pluck)"},
        {p + "define a C4\n" + a + "  lead riff+5\nend\norder A\n",
         "t.tune:11: no macro 'riff' (defined: a), and it is not a note (C#4), '-', 'off' or 'cut'"},
        {p + a + "  lead riff\nend\ndefine riff C4\norder A\n",
         "t.tune:10: macro 'riff' is used before line 12 defines it: move its 'define' above the pattern"},
        {p + a + "  lead C4\norder A\n", "t.tune:11: pattern A (line 9) has no 'end': write 'end' before this 'order'"},
        {p + a + "  groove 4 2\n  lead C4\nend\norder A\n",
         "t.tune:10: 'groove' holds for the whole tune and cannot go inside pattern A (line 9): write it above the "
         "patterns (or, if "
         "the pattern ends here, write 'end' before it)"},
        {p + "instrument x like pluck\n  carrier level 3\n" + a,
         "t.tune:11: instrument x (line 9) has no 'end': write 'end' before this 'pattern'"},
        {p + a + "  lead E4(vol 40)(porta 3)\nend\norder A\n",
         "t.tune:10: 'E4(vol 40)(porta 3)' has two effects, and a channel takes one a line: put '(porta 3)' on the "
         "token on the next "
         "line (a hold '-:1(porta 3)' if nothing new starts there)"},
        {p + a + "  lead E4@pluck:4(vol 40)(porta 3)\nend\norder A\n",
         "t.tune:10: 'E4@pluck:4(vol 40)(porta 3)' has two effects, and a channel takes one a line: put '(porta 3)' on "
         "the next line, "
         "as in 'E4@pluck:1(vol 40) -:3(porta 3)'"},
        {p + a + "  lead [C4 E4] x2\nend\norder A\n",
         "t.tune:10: cannot read 'x2': a repeat count goes against its bracket, without a space (']x2')"},
        {p + a + "  lead C4\nend\norder [A] x2\n",
         "t.tune:12: a repeat count goes against its bracket, without a space (']x2')"},
        {p + a + "  lead E4 (vol 30)\nend\norder A\n",
         "t.tune:10: '(vol 30)' stands apart: an effect is written against its note, hold, off or cut, without a space "
         "('E4(vol 30)')"},
        {p + a + "  lead c4\nend\norder A\n", "t.tune:10: cannot read 'c4': a note's letter is a capital ('C4')"},
        {p + a + "  lead E4@piano\nend\norder A\n", "t.tune:10: instrument 'piano' is not defined (defined: pluck)"},
        {p + a + "  lead E4(vol 40 3)\nend\norder A\n",
         "t.tune:10: '(vol 40 3)' is more than an effect's name and value: a channel takes one effect a line"},
        {p + a + "  lead E4(vol 40)x\nend\norder A\n", "t.tune:10: unexpected 'x' after the effect in 'E4(vol 40)x'"},
        {p + a + "  lead C9\nend\norder A\n", "t.tune:10: note C9 is outside C#0..C8"},
        {p + "define up C8\n" + a + "  lead up+1\nend\norder A\n",
         "t.tune:9: in macro up, used on line 11: note C#8 is outside C#0..C8 (C8 transposed by 1)"},
    };
    // Compared whole, not by its beginning, since the advice at the end of each message is what is
    // being tested.
    for (const auto& c : cases) EXPECT_EQ(faultOf(c.source), c.fault);

    std::string full = "groove 4 2\n" + std::string(header);   // 8 lines
    std::string lines;
    for (int c = 1; c < 9; ++c)
        full += "channel " + std::to_string(c) + " c" + std::to_string(c) + " instrument pluck\n";
    for (int c = 1; c < 9; ++c) lines += "  c" + std::to_string(c) + " C4(vol 40)\n";
    EXPECT_EQ(faultOf(full + "pattern A\n  lead C4(vol 40)\n" + lines + "end\norder A\n"),
              "t.tune:17: pattern A: the groove sets the speed on line 0: every channel there has an effect; take one "
              "off that line "
              "(or leave a channel without an entry there)");
}

// One run reports every fault it can go on after, in file-line order, and none that only
// follows from another.
TEST(TuneCompiler, EveryFaultOfASourceIsReportedOnceInOneRun) {
    const std::string p = std::string(header) + "channel 1 bass instrument pluck\n";   // 8 lines
    EXPECT_EQ(faultOf(p + "pattern A\n"                                                // 9
                          "  bass :32 C2 D2\n"                                         // 10
                          "  lead :16 C4 D4 E4 F4 G4\n"                                // 11: lead overruns
                          "end\n"
                          "pattern B\n"             // 13
                          "  lead :16 C4 X9 D4\n"   // 14: a bad token; the lead's count is lost
                          "  lead :64 E4\n"         // 15
                          "  bass :32 C2 D2 E2\n"   // 16: bass overruns
                          "end\n"
                          "order A B\n"),
              "t.tune:11: channel lead ends on line 79 of pattern A, 16 lines too many for its 64 (0..63): 'G4' is the "
              "first token past line 63 (on line 64)\n"
              "t.tune:14: cannot read 'X9' (a note is a letter A..G, '#' or 'b', an octave: C#4; or '-', 'off', 'cut', "
              "':N', '@instrument' or a macro)\n"
              "t.tune:16: channel bass ends on line 95 of pattern B, 32 lines too many for its 64 (0..63): 'E2' is the "
              "first token past line 63 (on line 64)");

    struct Case {
        std::string name;
        std::string source;
        std::string fault;
    };
    // Each case has a second place that could fail merely because of the first fault. The expected
    // text lists the real faults only, so a follow-on message breaks the exact comparison.
    const std::vector<Case> cases{
        // Had the lead's lines been counted on at :16, the line after the fault would overrun.
        {"a channel's count after a fault on its line",
         p + "pattern A\n  lead :16 C4 :2x\n  lead D4 D4 D4 D4 D4 D4 D4 D4\nend\norder A\n",
         "t.tune:10: length ':2x' must be 1..64"},
        {"a macro's fault at each use",
         p + "define k C4 X9\npattern A\n  lead k\n  bass k\nend\npattern B\n  lead k\nend\norder A B\n",
         "t.tune:9: in macro k, used on line 11: cannot read 'X9' (a note is a letter A..G, '#' or 'b', an octave: "
         "C#4; or '-', 'off', 'cut', ':N', '@instrument' or a macro)"},
        {"a pattern with faults, named in the order", p + "pattern A\n  lead C4@organ\nend\norder A\n",
         "t.tune:10: instrument 'organ' is not defined (defined: pluck)"},
        {"a pattern whose head has a fault, named in the order and copied",
         p + "pattern A length 99\n  lead :64 C4\nend\npattern B from A\nend\norder A B\n",
         "t.tune:9: length must be 1..64, not 99"},
        // The break the lead placed before its fault stays unsure, so the bass is not held to it.
        {"a break on a channel whose line has a fault",
         p + "pattern A\n  lead C4(break 0) X9\n  bass C2 D2\nend\npattern B from A\n  bass E2 F2\nend\norder A "
             "B\n",
         "t.tune:10: cannot read 'X9' (a note is a letter A..G, '#' or 'b', an octave: C#4; or '-', 'off', 'cut', "
         "':N', '@instrument' or a macro)"},
        // The carrier line's fault leaves its decay, sustain and release unread; the instruments
        // are still defined for the channels and notes that name them.
        {"faults in instruments, named by channels and notes",
         "speed 3\ninstrument x\n  modulator level 1 attack 2 decay 3 sustain 4 release 5\n  carrier level 1 "
         "attack 16\nend\ninstrument y like z\nend\nchannel 0 lead instrument x\nchannel 1 bass instrument "
         "y\npattern A\n  lead C4@x X9\n  bass C2@y\nend\norder A\n",
         "t.tune:4: attack must be 0..15, not 16\n"
         "t.tune:6: instrument 'z' is not defined (yet) (defined: x)\n"
         "t.tune:11: cannot read 'X9' (a note is a letter A..G, '#' or 'b', an octave: C#4; or '-', 'off', 'cut', "
         "':N', '@instrument' or a macro)"},
        // A fault in a channel, a macro or the order stops the run there, with the faults found before it.
        {"a fault in a definition after a pattern's",
         p + "pattern A\n  lead X9\nend\nchannel 2 pad instrument piano\npattern B\n  lead Y9\nend\norder A B\n",
         "t.tune:10: cannot read 'X9' (a note is a letter A..G, '#' or 'b', an octave: C#4; or '-', 'off', 'cut', "
         "':N', '@instrument' or a macro)\n"
         "t.tune:12: instrument 'piano' is not defined (yet) (defined: pluck)"},
    };
    for (const auto& c : cases) EXPECT_EQ(faultOf(c.source), c.fault) << c.name;

    // 23 bad lines, from 10 to 32, to go past the number of faults one run prints.
    std::string many = p + "pattern A\n";
    for (int i = 0; i < 23; ++i) many += "  lead X" + std::to_string(i) + "\n";
    const std::string all = faultOf(many + "end\norder A\n");
    // 20 faults and the closing line make 21 lines, with a line end between them and none after
    // the last, hence 20.
    EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 20);
    EXPECT_EQ(all.substr(0, all.find(' ')), "t.tune:10:");
    EXPECT_EQ(all.substr(all.rfind('\n') + 1), "t.tune: and 3 more faults");
}

// The suffixes of a note may come in any order, and the range runs from C#0 to C8 (B#7).
TEST(TuneCompiler, NotesTakeTheirPartsInAnyOrderOverTheWholeRange) {
    // Gives what the lead plays for one note line, so two spellings can be compared by their
    // result without writing the events out.
    const auto lead = [](const std::string& line) {
        tunec::ModuleSummary summary =
            tunec::readModule(compile(std::string(header) + "pattern A\n  lead " + line + "\nend\norder A\n"));
        std::vector<std::tuple<int, int, int>> events;   // line, semitone, volume
        for (const auto& event : summary.events)
            if (event.channel == 0) events.push_back({event.line, event.semitone, event.volume});
        return events;
    };
    // The C4 that follows shows that the length was read: its line depends on how long E4 lasts.
    EXPECT_EQ(lead("E4(vol 40):4 C4"), lead("E4:4(vol 40) C4"));
    EXPECT_EQ(lead("E4(vol 40)@pluck:4 C4"), lead("E4@pluck:4(vol 40) C4"));
    // Both ends of the range: C#0 is semitone 1 and C8 is 8 * 12 = 96. B#7 is 7 * 12 + 11 + 1,
    // also 96, so the range is judged by pitch and not by the octave written.
    EXPECT_EQ(lead("C#0 C8 B#7"), (std::vector<std::tuple<int, int, int>>{{0, 1, 63}, {1, 96, 63}, {2, 96, 63}}));
    // One and two semitones outside at either end: 0 and -1 below, 97 and 98 above.
    for (const std::string outside : {"C0", "Cb0", "C#8", "D8"})
        EXPECT_NE(faultOf(std::string(header) + "pattern A\n  lead " + outside + "\nend\norder A\n")
                      .find("is outside C#0..C8"),
                  std::string::npos)
            << outside;
}

// A module holds 31 instruments, and the 'silent' the compiler adds for a clean start counts.
TEST(TuneCompiler, TheInstrumentLimitCountsTheAddedSilence) {
    const auto tune = [](int own, bool everyChannelStarts) {
        std::string text = "speed 3\n";
        for (int i = 0; i < own; ++i)
            text += "instrument i" + std::to_string(i) +
                    "\n  modulator level 22 attack 15 decay 8 sustain 15 release 8\n"
                    "  carrier level 0 attack 15 decay 6 sustain 15 release 7\nend\n";
        for (int c = 0; c < 9; ++c)
            text += "channel " + std::to_string(c) + " c" + std::to_string(c) + " instrument i0\n";
        text += "pattern A\n  c0";
        // Plays every instrument once on the first channel, one note after another, so that each
        // counts as used. Even 31 notes of one line fit in the pattern's 64.
        for (int i = 0; i < own; ++i) text += " C4@i" + std::to_string(i);
        if (everyChannelStarts)
            for (int c = 1; c < 9; ++c) text += "\n  c" + std::to_string(c) + " C4";
        return text + "\nend\norder A\n";
    };
    // 30 of its own and the added 'silent' just fill the module.
    EXPECT_EQ(tunec::readModule(compile(tune(30, false))).instrumentCount, 31);
    // 31 of its own also fit, but only because every channel starts with a note and no 'silent' is
    // needed.
    EXPECT_EQ(tunec::readModule(compile(tune(31, true))).instrumentCount, 31);
    // The same 31 with idle channels come to 32, and the message has to account for the one the
    // source does not show.
    EXPECT_NE(faultOf(tune(31, false))
                  .find("the tune uses 32 instruments, more than the 31 a module holds: 31 of its own, 'silent'"),
              std::string::npos)
        << faultOf(tune(31, false));
}

}   // namespace

// Chord lines and tuplet groups: each compiles to the same module as the channel lines written
// out by hand, its faults say what to write instead, and the warnings see its notes.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Parser.hpp"
#include "Warnings.hpp"
#include "Writer.hpp"

namespace {

constexpr const char* header = R"(speed 3
instrument pad
  modulator multiplier 1 level 30 attack 5 decay 1 sustain 2 release 7 sustained
  carrier multiplier 1 level 3 attack 4 decay 1 sustain 1 release 9 sustained
end
instrument bell
  modulator multiplier 7 level 20 attack 15 decay 4 sustain 8 release 5
  carrier multiplier 1 level 0 attack 15 decay 4 sustain 8 release 5
end
channel 0 p1 instrument pad role harmony
channel 1 p2 instrument pad role harmony
channel 2 p3 instrument pad role harmony
channel 3 lead instrument bell role lead
define Am A3/C4/E4
define up {C5 D5 E5}:6
)";   // 15 lines: patterns start on line 16

std::vector<std::uint8_t> compile(const std::string& body) {
    return tunec::writeModule(tunec::parseTune("t.tune", header + body + "order A\n"));
}

std::string faultOf(const std::string& lines) {
    try {
        compile("pattern A\n" + lines + "end\n");
    } catch (const tunec::CompileError& error) {
        return error.what();
    }
    return "no fault";
}

TEST(ChordLines, CompileAsTheChannelLinesWrittenOut) {
    struct Case {
        std::string shorthand;
        std::string longhand;
    };
    const std::vector<Case> cases{
        // Notes in the order named; holds, offs, lengths, effects, instruments and repeats for all.
        {"  p1/p2/p3 :8 C4/E4/G4 - off [B3/D4/G4:4(vol 40)]x2 C4/-/G4@bell:2 cut\n",
         "  p1 :8 C4 - off [B3:4(vol 40)]x2 C4@bell:2 cut\n"
         "  p2 :8 E4 - off [D4:4(vol 40)]x2 -:2 cut\n"
         "  p3 :8 G4 - off [G4:4(vol 40)]x2 G4@bell:2 cut\n"},
        // A speed or a break goes on the first channel only, also where that channel holds.
        {"  p2/p1 :8 C4/E4(speed 4) -/G4(speed 5) D4/F4(break 0)\n",
         "  p2 :8 C4(speed 4) -(speed 5) D4(break 0)\n  p1 :8 E4 G4 F4\n"},
        // A chord's instrument and effect are its notes': the parts that hold, release or cut take
        // the length alone. A hold's swell that is not a chord is every channel's.
        {"  p1/p2/p3 :4 E4/G4/B4 -/G4/B4:2(vol 24) -:12(swell 1)* C4/off/cut@bell:4(vol 30) C4/-/E4:4(fade 2)*\n",
         "  p1 :4 E4 -:2 -:12(swell 1)* C4@bell:4(vol 30) C4:4(fade 2)*\n"
         "  p2 :4 G4 G4:2(vol 24) -:12(swell 1)* off:4 -:4\n"
         "  p3 :4 B4 B4:2(vol 24) -:12(swell 1)* cut:4 E4:4(fade 2)*\n"},
        // A chord without notes, like a token without '/', gives its effect to every part.
        {"  p1/p2 :4 C4/E4 -/off:4(fade 2)* off@bell\n",
         "  p1 :4 C4 -:4(fade 2)* off@bell\n  p2 :4 E4 off:4(fade 2)* off@bell\n"},
        // A chord macro, transposed, and as a named sound with its own length and effect.
        {"  p3/p1/p2 :4 Am Am+5 Am-2:8(vol 30) off\n",
         "  p3 :4 A3 D4 G3:8(vol 30) off\n  p1 :4 C4 F4 A#3:8(vol 30) off\n  p2 :4 E4 A4 D4:8(vol 30) off\n"},
        // Channel lines before and after go on where the chord line stands, by name or number.
        {"  p1 :4 C4\n  p2 :4 E4\n  p1/1 D4/F4 off\n  p1 G4\n", "  p1 :4 C4 D4 off G4\n  p2 :4 E4 F4 off\n"},
        // Tuplets: the group's share, and the default length is the channel's again after it.
        {"  lead :4 {C4 D4 E4}:6 F4 {G4 - off}:12 up+2 A4 {B4@pad C5(vol 20)}:2\n",
         "  lead :4 C4:2 D4:2 E4:2 F4 G4 - off D5:2 E5:2 F#5:2 A4 B4@pad:1 C5:1(vol 20)\n"},
        {"  lead :4 [{C4 D4 E4}:3]x2 F4\n", "  lead :4 [C4:1 D4:1 E4:1]x2 F4\n"},
        {"  p1/p2 :8 {C4/E4 D4/F4 - off/-}:8 off\n",
         "  p1 :8 C4:2 D4:2 -:2 off:2 off\n  p2 :8 E4:2 F4:2 -:2 -:2 off\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(compile("pattern A\n" + c.shorthand + "end\n"), compile("pattern A\n" + c.longhand + "end\n"))
            << c.shorthand;
}

TEST(ChordLines, FaultsSayWhatToWriteInstead) {
    struct Case {
        std::string lines;
        std::string fault;
    };
    const std::vector<Case> cases{
        {"  p1/p2/p3 C4/E4\n",
         "t.tune:17: chord 'C4/E4' has 2 notes for the 3 channels of p1/p2/p3: write one a channel, in their order "
         "('-' lets a channel's note ring on)"},
        {"  p1/p2 :4 Am\n",
         "t.tune:14: in macro Am, used on line 17: chord 'A3/C4/E4' has 3 notes for the 2 channels of p1/p2: write "
         "one a channel, in their order ('-' lets a channel's note ring on)"},
        {"  p1/p2 C4\n",
         "t.tune:17: 'C4' is one note on a line of 2 channels (p1/p2): give each its note, joined by '/' in their "
         "order ('C4/C4' for a unison)"},
        {"  lead C4/E4/G4\n",
         "t.tune:17: 'C4/E4/G4' is a chord of 3 notes on a line of one channel: name a channel for each at the "
         "line's head, joined by '/' ('c1/c2/c3 C4/E4/G4')"},
        {"  p1/p2/p1 C4/E4/G4\n",
         "t.tune:17: 'p1/p2/p1' names channel p1 twice: a chord line writes each channel once"},
        {"  p1/0 C4/E4\n", "t.tune:17: 'p1/0' names channel p1 twice: a chord line writes each channel once"},
        {"  p1/pad2 C4/E4\n", "t.tune:17: 'pad2' in 'p1/pad2' is not a channel (declared: p1, p2, p3, lead)"},
        {"  p1//p2 C4/E4\n",
         "t.tune:17: 'p1//p2' names no channel between two '/' (or at an end): write the names joined by single '/', "
         "as in 'pad1/pad2/pad3'"},
        {"  p1/p2 C4/e4\n", "t.tune:17: chord 'C4/e4': cannot read 'e4': a note's letter is a capital ('E4')"},
        {"  p1/p2 C4/\n", "t.tune:17: chord 'C4/' has an empty part between two '/' (or at an end)"},
        {"  p1/p2/p3 Am/C4/E4\n",
         "t.tune:17: chord 'Am/C4/E4': 'Am' is a macro, and a chord's parts are notes, '-', 'off' or 'cut': write its "
         "note (a macro may hold a whole chord: 'define Am A3/C4/E4')"},
        {"  p1/p2 C4/B8\n", "t.tune:17: note B8 is outside"},
        {"  p1/p2 C4/E4 -/off@bell\n", "t.tune:17: a hold names no instrument"},
        // Written on its own line first, a channel stands ahead of the others.
        {"  p2 :16 E4\n  p1/p2/p3 C4/E4/G4\n",
         "t.tune:18: the channels of 'p1/p2/p3' stand on different lines (p1 on line 0, p2 on line 16, p3 on line "
         "0), and a chord line goes on from where they stand, together: bring them level first, as in 'p1 -:16' "
         "above this line"},
        {"  p1/p2 :32 C4/E4 D4/F4 G4/B4\n",
         "t.tune:17: channels p1/p2 end on line 95 of pattern A, 32 lines too many for its 64 (0..63): 'G4/B4' is the "
         "first token past line 63 (on line 64)"},
    };
    // Said once for the line, not once for each of its channels.
    for (const auto& c : cases) {
        const std::string fault = faultOf(c.lines);
        EXPECT_EQ(fault.rfind(c.fault, 0), 0u) << c.lines << fault;
        EXPECT_EQ(fault.find('\n'), std::string::npos) << fault;
    }
}

TEST(Tuplets, FaultsSayWhichLengthsWork) {
    struct Case {
        std::string lines;
        std::string fault;
    };
    const std::vector<Case> cases{
        {"  lead {C4 D4 E4}:4\n",
         "t.tune:17: 3 notes cannot share 4 lines evenly: give the group 3 or 6 lines, or use a finer grid (a lower "
         "speed and more lines a beat)"},
        {"  lead {C4 D4 E4}:2\n",
         "t.tune:17: 3 notes cannot share 2 lines evenly: give the group 3 lines, or use a finer grid"},
        {"  lead {C4 D4 E4}\n", "t.tune:17: a group takes its length in lines against its '}', 1..64 ('}:6'), not '}'"},
        {"  lead {C4 D4 E4}:65\n", "t.tune:17: a group takes its length in lines against its '}', 1..64"},
        {"  lead {C4 D4:4 E4}:6\n",
         "t.tune:17: 'D4:4' takes 4 lines in a group that gives each of its 3 tokens 2: a group holds notes, holds, "
         "off and cut (or macros of one) without lengths of their own"},
        {"  lead {C4 up}:6\n", "t.tune:17: 'up' takes 6 lines in a group that gives each of its 2 tokens 3"},
        {"  lead {C4 :2 E4}:6\n", "t.tune:17: ':2' inside a group: its tokens take their lengths from the group"},
        {"  lead {C4 [D4]x2}:6\n",
         "t.tune:17: a group '{ ... }:N' holds notes, holds, off and cut, not '[': repeat the group instead"},
        {"  lead {C4 D4\n", "t.tune:17: '{' without '}'"},
        {"  lead C4 }:4\n", "t.tune:17: '}' without '{'"},
        {"  lead { }:4\n", "t.tune:17: '{ }:4' groups nothing"},
    };
    for (const auto& c : cases) EXPECT_EQ(faultOf(c.lines).rfind(c.fault, 0), 0u) << c.lines << faultOf(c.lines);
}

// The warnings find a chord's notes on the chord line, each on its own channel.
TEST(ChordLines, WarningsSeeTheirNotesOnTheirLine) {
    const tunec::Tune tune = tunec::parseTune("t.tune", std::string(header) +
                                                            "pattern A\n"
                                                            "  lead @pad :16 C4 off\n"
                                                            "  p1/p2 -:4 B3/E4:12 off:16 C4/E4:8 C4/E4 D4/F4 off:14\n"
                                                            "  p3 :4 {D4 C4 D4}:3\nend\norder A\n");
    std::vector<std::pair<int, std::string>> found;
    for (const auto& warning : tunec::checkTune(tune)) found.push_back({warning.line, warning.kind});
    const std::vector<std::pair<int, std::string>> expected{
        {18, "blips"}, {18, "restart"}, {18, "rub"}, {19, "restart"}};
    EXPECT_EQ(found, expected);
}

}   // namespace

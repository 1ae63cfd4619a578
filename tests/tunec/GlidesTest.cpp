// Glides: carried on across their note until they arrive, and refused when they cannot.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ModuleReader.hpp"
#include "Parser.hpp"
#include "PlayThrough.hpp"
#include "Writer.hpp"

namespace {

// Speed 3: a glide at 10 steps a tick moves 30 steps a line. C4 to E4 is 90 steps (three lines),
// C3 to E4 434 (fifteen).
constexpr const char* header = R"(speed 3
instrument pad
  modulator multiplier 1 level 30 attack 15 decay 1 sustain 2 release 4 sustained
  carrier multiplier 1 level 8 attack 15 decay 1 sustain 1 release 4 sustained
end
channel 0 lead instrument pad
)";

std::vector<std::uint8_t> compile(const std::string& body) {
    return tunec::writeModule(tunec::parseTune("t.tune", std::string(header) + body));
}

std::string faultOf(const std::string& body) {
    try {
        compile(body);
    } catch (const tunec::CompileError& error) {
        return error.what();
    }
    return "no fault";
}

// The lead's pitch at the end of each line, as the player sounds it, in cents from E4.
std::vector<double> centsFromE4ByLine(const std::vector<std::uint8_t>& module, int lines) {
    tunec::PlayThrough run(module);
    std::vector<double> cents;
    for (bool started = false; static_cast<int>(cents.size()) < lines; started = true) {
        if (started && run.next().lineTick) cents.push_back(tunec::pitchCents(run.pitch(0), 52));
        run.tick();
    }
    return cents;
}

TEST(Glides, GoOnAcrossTheirNoteUntilTheyArriveAndNoFurther) {
    const auto module = compile("pattern A length 16\n  lead C4:4 E4:12(porta 10)\nend\norder A\n");
    const std::vector<double> cents = centsFromE4ByLine(module, 16);
    for (int line = 0; line < 6; ++line) EXPECT_LT(cents[static_cast<std::size_t>(line)], -30) << "line " << line;
    for (int line = 6; line < 16; ++line)
        EXPECT_NEAR(cents[static_cast<std::size_t>(line)], 0, 0.01) << "line " << line;
    // C4, the glide, two lines that carry it on, and the break that ends the pattern: the lines
    // after its arrival cost nothing.
    EXPECT_EQ(tunec::readModule(module).storedLines, 5);
}

TEST(Glides, ThatCannotArriveWithinTheirNoteAreRefusedWithTheirLine) {
    struct Case {
        std::string body;
        std::string fault;   // the start of the message, or "no fault"
    };
    const std::vector<Case> cases{
        {"pattern A\n  lead C4:4 E4:3(porta 10) G4\nend\norder A\n", "no fault"},
        {"pattern A\n  lead C4:4 E4:2(porta 10) G4\nend\norder A\n",
         "t.tune:8: channel lead: the glide to E4 from C4 does not arrive within its note: at 10 steps a tick for 6 "
         "ticks it "
         "stops 30 steps (125 cents) short; write (porta 15) or give the note 1 more lines"},
        // A hold is part of the note; a key-off or another effect ends it.
        {"pattern A\n  lead C4:4 E4:2(porta 10) -:2 G4\nend\norder A\n", "no fault"},
        {"pattern A\n  lead C4:4 E4:2(porta 10) off G4\nend\norder A\n", "t.tune:8: channel lead: the glide to E4"},
        {"pattern A\n  lead C4:4 E4:2(porta 10) -(vol 40) G4\nend\norder A\n",
         "t.tune:8: channel lead: the glide to E4"},
        // A note ends with its pattern, unless the next one goes on sliding.
        {"pattern A\n  lead C4:62 E4:2(porta 10)\nend\npattern B\n  lead G4\nend\norder A B\n",
         "t.tune:8: channel lead"},
        {"pattern A\n  lead C4:62 E4:2(porta 10)\nend\npattern B\n  lead -(porta 10) G4\nend\norder A B\n", "no fault"},
        // Where the glide starts from depends on what played before it: the second time the
        // pattern plays, from C3, it cannot arrive.
        {"pattern A\n  lead C4:64\nend\npattern B\n  lead C3:64\nend\npattern G\n  lead E4:4(porta 10) G4:60\nend\n"
         "order A G B G\n",
         "t.tune:14: channel lead: the glide to E4 from C3"},
    };
    for (const auto& c : cases) {
        const std::string fault = faultOf(c.body);
        if (c.fault == "no fault") {
            EXPECT_EQ(fault, c.fault) << c.body;
        } else {
            EXPECT_EQ(fault.substr(0, c.fault.size()), c.fault) << c.body;
        }
    }
}

}   // namespace

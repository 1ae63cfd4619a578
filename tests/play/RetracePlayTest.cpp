/*
 * Checks the player at two levels. The first tests call its functions directly: options are
 * parsed, tune lengths computed, register writes observed and module facts formatted, on module
 * images built in memory. The later ones run the program itself, mostly through runPlay and a
 * shell, and judge it by its exit status, its two output streams and the names left in a folder
 * made for the test. In the expected results, 2 stands for arguments that cannot be right and 1
 * for a run that failed on its files or outputs. Listing the whole folder after a run shows
 * leftovers of any name.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "PlayTestSupport.hpp"
#include "SampleModules.hpp"
#include "play/PlayOptions.hpp"
#include "play/TuneClock.hpp"
#include "play/TuneRun.hpp"

using namespace musictest;
using playtest::Outcome;
using playtest::runPlay;
using playtest::TempDir;

namespace {

// The view points into the bytes and copies nothing here, so they must outlive its use. A
// temporary passed in the same expression lasts just long enough; an image used over several
// statements needs a variable of its own.
music::RadModule asModule(const Bytes& bytes) { return {bytes.data(), static_cast<std::uint32_t>(bytes.size())}; }

}   // namespace

// A table of command lines, each with the action expected of the parser. Failing rows must also
// give an error text, running rows must give the expected tick count, and for help the action
// alone is compared.
TEST(PlayOptions, Arguments) {
    struct Case {
        std::vector<std::string_view> arguments;
        cli::ParseAction action;
        // Compared for rows that run; nullopt there means that no length was asked for. Seconds
        // become the nearest whole tick at about 35.04 ticks a second: 2 s are 70.09 ticks, so 70,
        // and 0.5 s are 17.52, so 18.
        std::optional<std::uint64_t> ticks;
    };
    const Case cases[] = {
        {{"tune.rad"}, cli::ParseAction::run, std::nullopt},
        {{"--builtin", "8", "--ticks", "70"}, cli::ParseAction::run, 70},
        {{"--seconds=2", "tune.rad"}, cli::ParseAction::run, 70},
        {{"--seconds", "0.5", "tune.rad", "--info"}, cli::ParseAction::run, 18},
        {{"tune.rad", "--opl-log", "a.log"}, cli::ParseAction::run, std::nullopt},
        {{"--help", "--bogus"}, cli::ParseAction::help, std::nullopt},
        {{}, cli::ParseAction::fail, std::nullopt},
        {{"a.rad", "b.rad"}, cli::ParseAction::fail, std::nullopt},
        {{"a.rad", "--builtin", "1"}, cli::ParseAction::fail, std::nullopt},
        {{"--builtin", "9"}, cli::ParseAction::fail, std::nullopt},
        {{"a.rad", "--ticks", "-1"}, cli::ParseAction::fail, std::nullopt},
        {{"a.rad", "--ticks", "5x"}, cli::ParseAction::fail, std::nullopt},
        {{"a.rad", "--ticks", "5", "--seconds", "1"}, cli::ParseAction::fail, std::nullopt},
        {{"a.rad", "--seconds", "nan"}, cli::ParseAction::fail, std::nullopt},
        {{"a.rad", "--ticks"}, cli::ParseAction::fail, std::nullopt},
        {{"a.rad", "--info=yes"}, cli::ParseAction::fail, std::nullopt},
        {{"a.rad", "--wobble"}, cli::ParseAction::fail, std::nullopt},
        {{"a.rad", "--opl-log", ""}, cli::ParseAction::fail, std::nullopt},
        {{"--ticks", "5", "--", "-odd.rad"}, cli::ParseAction::run, 5},
        {{"--", "a.rad", "--ticks", "5"}, cli::ParseAction::fail, std::nullopt},   // a second module file
        {{"a.rad", "--rate", "44100", "--vgm", "a.vgm"}, cli::ParseAction::fail, std::nullopt},
        {{"a.rad", "--fade", "2"}, cli::ParseAction::fail, std::nullopt},
        {{"a.rad", "--fade", "2", "--stems", "s", "--rate", "44100"}, cli::ParseAction::run, std::nullopt},
        {{"a.rad", "--info", "--vgm", "-"}, cli::ParseAction::fail, std::nullopt},
        {{"a.rad", "--roll", "-"}, cli::ParseAction::fail, std::nullopt},
        {{"a.rad", "--roll", "r.png", "--roll-names", "bass,,pad,,,,,,hats"}, cli::ParseAction::run, std::nullopt},
        {{"a.rad", "--roll", "r.png", "--roll-names", "0,1,2,3,4,5,6,7,8,9"}, cli::ParseAction::fail, std::nullopt},
        {{"a.rad", "--roll-names", "bass"}, cli::ParseAction::fail, std::nullopt},
        {{"a.rad", "--roll", "r.png", "--roll-beat", "2", "--roll-bar", "6"}, cli::ParseAction::run, std::nullopt},
        {{"a.rad", "--roll", "r.png", "--roll-beat", "0"}, cli::ParseAction::fail, std::nullopt},
        {{"a.rad", "--roll", "r.png", "--roll-bar", "65"}, cli::ParseAction::fail, std::nullopt},
        {{"a.rad", "--roll-beat", "4"}, cli::ParseAction::fail, std::nullopt},
        {{"a.rad", "--roll", "r.png", "--roll-drums", "6,7,8"}, cli::ParseAction::run, std::nullopt},
        {{"a.rad", "--roll", "r.png", "--roll-patterns", "intro,a1,a1"}, cli::ParseAction::run, std::nullopt},
        {{"a.rad", "--roll", "r.png", "--roll-drums", ""}, cli::ParseAction::run, std::nullopt},
        {{"a.rad", "--roll", "r.png", "--roll-drums", "6,9"}, cli::ParseAction::fail, std::nullopt},
        {{"a.rad", "--roll", "r.png", "--roll-drums", "6,"}, cli::ParseAction::fail, std::nullopt},
    };
    for (const Case& c : cases) {
        // The arguments joined into one string, so that a failed expectation names its row.
        std::string line;
        for (auto a : c.arguments) line += std::string(a) + " ";
        const play::ParseResult parsed = play::parsePlayOptions(c.arguments);
        EXPECT_EQ(parsed.outcome.action, c.action) << line << parsed.outcome.error;
        if (parsed.outcome.action == cli::ParseAction::fail) {
            EXPECT_FALSE(parsed.outcome.error.empty()) << line;
        } else if (parsed.outcome.action == cli::ParseAction::run) {
            EXPECT_EQ(parsed.options.ticks, c.ticks) << line;
        }
    }
    // After "--" a leading dash no longer makes an option, so the name arrives whole, dash
    // included.
    EXPECT_EQ(play::parsePlayOptions({"--", "-odd.rad"}).options.file, "-odd.rad");
    // The drum channels come back as a bit mask, channel n at bit n: 0 and 8 give 0x001 + 0x100 =
    // 0x101.
    EXPECT_EQ(play::parsePlayOptions({"a.rad", "--roll", "r.png", "--roll-drums", "0,8"}).options.rollDrums,
              std::optional<std::uint16_t>(0x101));
    // The empty name between the commas stays in the list; dropping it would move "pad" from the
    // third place to the second.
    EXPECT_EQ(play::parsePlayOptions({"a.rad", "--roll", "r.png", "--roll-names", "bass,,pad"}).options.rollNames,
              (std::vector<std::string>{"bass", "", "pad"}));
}

// The expected lengths are written as sums that follow the playing: a pattern has 64 lines, a line
// lasts as many ticks as the speed says, and speed 0 counts as 256. A length runs until the order
// list has wrapped the given number of times, so state kept from one pass to the next, such as a
// changed speed or a starting line, matters as soon as more than one wrap is asked for.
TEST(PlayLength, UntilTheOrderListHasWrapped) {
    struct Case {
        const char* name;
        ModuleBuilder module;
        // How many passes through the order list to count. The first may differ in length from the
        // later ones, which is why several rows ask for more than one.
        std::uint64_t wraps;
        std::optional<std::uint64_t> ticks;
    };
    // Builds a module whose one stored pattern is number 0; the orders repeat it or, with bit 7
    // set, jump to the position in the low bits.
    auto with = [](int speed, std::vector<std::uint8_t> orders, Pattern first) {
        ModuleBuilder m;
        m.speed(speed).orders(std::move(orders)).pattern(0, std::move(first));
        return m;
    };
    Case cases[] = {
        {"one pattern", with(6, {0}, {}), 1, 64 * 6},
        {"three positions", with(2, {0, 0, 0}, {}), 1, 3 * 64 * 2},
        {"speed 0", with(0, {0}, {}), 1, 64 * 256},
        // The breaking line lasts speed + 1 ticks: lines 0..9 then the break at 10, on each position.
        {"break on line 10", with(3, {0, 0}, {{10, {effect(0, 0xD, 0)}}}), 1, 2 * (10 * 3 + 4)},
        {"jump back past a position", with(1, {0, 0, 0x00 | 0x80, 0}, {}), 1, 2 * 64},
        {"speed changed on the way", with(4, {0}, {{32, {effect(0, 0xF, 2)}}}), 1, 32 * 4 + 32 * 2},
        {"one pattern three times", with(6, {0}, {}), 3, 3 * 64 * 6},
        // The first pass plays positions 0 and 1, every later one position 1 alone.
        {"jump back past the start", with(2, {0, 0, 0x81}, {}), 4, 2 * 64 * 2 + 3 * 64 * 2},
        // The speed set in the first pass holds in every later one.
        {"speed changed, three times", with(4, {0}, {{32, {effect(0, 0xF, 2)}}}), 3, 32 * 4 + 32 * 2 + 2 * 64 * 2},
        // Passes alternate: lines 0..10 with a break to line 32, which starts the next pass there.
        {"break into the middle", with(1, {0}, {{10, {effect(0, 0xD, 32)}}}), 5, 3 * (11 + 1) + 2 * 32},
        // A thousand passes of a long tune come out without playing them all.
        {"speed 0, a thousand times", with(0, std::vector<std::uint8_t>(200, 0), {}), 1000, 1000ull * 200 * 64 * 256},
    };
    for (Case& c : cases) {
        const Bytes image = c.module.build();
        EXPECT_EQ(play::tuneLength(asModule(image), c.wraps), c.ticks) << c.name;
    }
    // Bytes that are no module have no length: the answer is nullopt, not 0 ticks.
    EXPECT_EQ(play::tuneLength(asModule(Bytes{1, 2, 3})), std::nullopt) << "refused";
}

// Plays three ticks into an observer and checks three clocks against each other: the retrace
// stamped on the writes, the retraces announced as they begin, and the tick numbers given to the
// callback, which start at 1.
TEST(PlayTune, WritesFallOnTheShowsRetraces) {
    // Tick k's writes carry retrace 2k, the start's retrace 0, as the show would make them.
    struct Seen final : common::RegisterObserver {
        // The distinct stamps in order of arrival. Writes of one tick share a stamp and come one
        // after another, so comparing with the last entry is enough to keep one of each.
        std::vector<std::uint64_t> retraces;
        // Retraces as they are announced, whether or not anything is written in them.
        std::vector<std::uint64_t> begun;
        void onRegisterWrite(const common::RegisterWrite& write) override {
            if (retraces.empty() || retraces.back() != write.retrace) retraces.push_back(write.retrace);
        }
        void onRetrace(std::uint64_t retrace) override { begun.push_back(retrace); }
    } seen;
    ModuleBuilder m;
    m.speed(2)
        .instrument(1, instrumentWithBase(0x10))
        .pattern(0, {{0, {noteOn(0, 4, 9, 1)}}, {1, {effect(0, 0xC, 63)}}});
    const Bytes image = m.build();
    play::PlayMachine machine;
    // Attached before the tune starts, or the opening writes at retrace 0 would go unseen.
    machine.attach(seen);
    std::vector<std::uint64_t> lineTicks;
    ASSERT_TRUE(play::playTune(asModule(image), 3, machine, [&](std::uint64_t tick, const music::TickReport& report) {
        if (report.linePlayed) lineTicks.push_back(tick);
    }));
    EXPECT_EQ(seen.retraces, (std::vector<std::uint64_t>{0, 2, 6}));
    // Two retraces for each of the three ticks. Retrace 0 carries the opening writes but is not
    // announced.
    EXPECT_EQ(seen.begun, (std::vector<std::uint64_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(lineTicks, (std::vector<std::uint64_t>{1, 3}));
}

// Compares the whole text, so the order of the lines and the spelling of the names are fixed here
// too. The module is made so that what is stored differs from what is played.
TEST(PlayFacts, DescribeTheModule) {
    ModuleBuilder m;
    m.speed(4).description("D").instrument(2, instrumentWithBase(1)).instrument(9, instrumentWithBase(2));
    // 0x80 is a jump to position 0, shown as j0. Playing therefore never gets to positions 2 and
    // 3, and the length is one pattern: 64 lines * 4 ticks = 256.
    m.orders({1, 0x80, 3, 1});
    // Instruments 5 and 7 are not defined, which makes the two undefined notes. The raw entry is
    // on channel 12, past the last channel, 8: its instrument 7 does not raise that count and its
    // effect D is not listed.
    m.pattern(1, {{0, {noteOn(0, 4, 1, 2, 0xA, 3), noteOn(1, 4, 1, 5)}},
                  {5, {raw(12, 0x41, 0x7D, 1), noteOn(2, 4, 2, 7, 0x3, 1)}}});
    // This pattern is never played, yet its three lines count towards the five stored ones and its
    // effects C and F are listed: the facts come from the stored data. Its speed change does not
    // touch the length either.
    m.pattern(3, {{1, {effect(0, 0xC, 9)}}, {2, {keyOff(3, 4)}}, {3, {effect(4, 0xF, 2)}}});
    const Bytes image = m.build();
    const std::string text = play::formatFacts(play::gatherFacts(asModule(image)));
    EXPECT_EQ(text,
              "accepted: yes\n"
              "initial_speed: 4\n"
              "description: yes\n"
              "instruments: 2 9\n"
              "order_length: 4\n"
              "orders: 1 j0 3 1\n"
              "patterns: 1 3\n"
              "stored_lines: 5\n"
              "effects: 3 A C F\n"
              "undefined_instrument_notes: 2\n"
              "length_ticks: 256\n"
              "length_seconds: 7.305\n");
    EXPECT_EQ(play::formatFacts(play::gatherFacts(asModule(Bytes{'R', 'A', 'D'}))), "accepted: no\n");
}

// Checks the log's text in full: the tick in decimal, then register and value in hexadecimal, in
// the order of writing. Tick 0 holds the chip's opening writes, and tick 2, which writes nothing,
// has no line.
TEST(RetracePlay, LogsEveryWriteByTick) {
    TempDir dir;
    ModuleBuilder m;
    m.speed(2)
        .instrument(1, instrumentWithBase(0x10))
        .pattern(0, {{0, {noteOn(0, 4, 9, 1)}}, {1, {effect(0, 0xC, 63)}}});
    const std::string module = dir.file("tune.rad", m.build());
    const std::string log = dir.path("writes.log");
    const Outcome run = runPlay(module + " --ticks 3 --opl-log " + log);
    ASSERT_EQ(run.status, 0) << run.err;
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    // At tick 1 the channel is keyed off through B0 before its instrument is loaded, and keyed on
    // by the last write, so that the note starts with its registers complete. That value, 32h, is
    // the key-on bit 20h, block 4 as 10h and the upper two F-number bits as 2. At tick 3 volume 63
    // becomes 00h in register 43h, no attenuation.
    EXPECT_EQ(text.str(),
              "0 01 20\n0 08 00\n0 BD 00\n"
              "1 B0 00\n1 20 11\n1 23 10\n1 40 13\n1 43 12\n1 60 15\n1 63 14\n1 80 17\n1 83 16\n1 E0 1A\n1 E3 19\n"
              "1 C0 18\n1 A0 41\n1 B0 32\n"
              "3 43 00\n");
    EXPECT_EQ(dir.entries(), 2u) << "no temporary left behind";
}

// Each refusal must be exactly one line on standard error, counted by its line ends, so usage text
// or a second message would fail the test.
TEST(RetracePlay, ReportsBadInputInOneLine) {
    TempDir dir;
    Bytes refused = variedModule().build();
    // Byte 16 comes right after the sixteen-byte signature and holds the format's version; any
    // value but version 1's makes the otherwise good module a refused one.
    refused[16] = 0x21;
    struct Case {
        std::string arguments;
        int status;
        // A part of the message is enough, as the rest may hold the temporary folder's path.
        std::string errorPart;
    };
    // The big file is one byte over the limit of 65536. The name with a line break stands in
    // single quotes because the arguments pass through a shell.
    const Case cases[] = {
        {dir.path("missing.rad"), 1, "missing.rad: no such file"},
        {dir.file("empty.rad", {}), 1, "empty.rad: empty file"},
        {dir.file("big.rad", Bytes(65537, 0)), 1, "big.rad: larger than 65536 bytes"},
        {dir.file("refused.rad", refused), 1, "refused.rad: refused: not a RAD version 1 module"},
        {dir.path(""), 1, "cannot read"},
        // A name is shown on one line, whatever it holds.
        {"'" + dir.path("two\nlines.rad") + "'", 1, "two\\nlines.rad: no such file"},
        {dir.file("ok.rad", variedModule().build()) + " --opl-log " + dir.path("no/such/dir.log"), 1, "dir.log"},
        {"--ticks", 2, "needs a value"},
        // A number out of range says what the range is.
        {"--builtin 0 --seconds 1e9", 2, "--seconds needs a number of seconds from 0 to 28536246, not '1e9'"},
        {"--builtin 0 --wav x.wav --fade 601", 2, "--fade needs a number of seconds from 0 to 600, not '601'"},
    };
    for (const Case& c : cases) {
        const Outcome run = runPlay(c.arguments);
        EXPECT_EQ(run.status, c.status) << c.arguments;
        EXPECT_NE(run.err.find(c.errorPart), std::string::npos) << c.arguments << ": " << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << c.arguments;
    }
}

// With --info a refusal is told twice: as a fact on standard output for whoever reads the facts,
// and with its reason on standard error. The status is still 1.
TEST(RetracePlay, InfoOfARefusedModuleSaysSo) {
    TempDir dir;
    const Outcome run = runPlay(dir.file("short.rad", Bytes{'R', 'A', 'D', ' ', 0}) + " --info");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "accepted: no\n");
    EXPECT_NE(run.err.find("truncated header"), std::string::npos) << run.err;
}

// No --ticks or --seconds is given, so the length comes from the order list: 2 positions * 64
// lines * 3 ticks = 384. Pattern 0 is not stored in the module and plays as 64 empty lines.
TEST(RetracePlay, PlaysUntilTheWrapByDefault) {
    TempDir dir;
    ModuleBuilder m;
    m.speed(3).orders({0, 0});
    const Outcome run = runPlay(dir.file("tune.rad", m.build()));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("played 384 ticks"), std::string::npos) << run.out;
}

// One run writes all three formats to files; then each format is written alone to standard output
// and to a FIFO and must match its file byte for byte. The tune and the length are the same
// throughout, or the bytes could not agree.
TEST(RetracePlay, StreamsToStandardOutputAndFifosAreTheFilesBytes) {
    TempDir dir;
    const std::string common = "--builtin 3 --ticks 300 ";
    ASSERT_EQ(runPlay(common + "--wav " + dir.path("file.wav") + " --vgm " + dir.path("file.vgm") + " --opl-log " +
                      dir.path("file.log"))
                  .status,
              0);
    // One FIFO serves all three formats. It must still be a FIFO after each, which it would not be
    // if a finished temporary had been renamed over it, as is done for a plain file.
    ASSERT_EQ(::mkfifo(dir.path("fifo").c_str(), 0600), 0);
    struct Case {
        std::string option;
        std::string file;
    };
    for (const Case& c : {Case{"--wav", "file.wav"}, Case{"--vgm", "file.vgm"}, Case{"--opl-log", "file.log"}}) {
        Outcome run = runPlay(common + c.option + " -");
        EXPECT_EQ(run.status, 0) << c.option << ": " << run.err;
        EXPECT_TRUE(run.out == dir.read(c.file)) << c.option << " to standard output";
        // A FIFO is written in place, for the reader at its other end.
        run = runPlay(common + c.option + " " + dir.path("fifo") + " & cat " + dir.path("fifo") + " >" +
                      dir.path("from-fifo") + "; wait");
        EXPECT_EQ(run.status, 0) << c.option << ": " << run.err;
        EXPECT_TRUE(dir.read("from-fifo") == dir.read(c.file)) << c.option << " to a FIFO";
        EXPECT_TRUE(std::filesystem::is_fifo(dir.path("fifo")));
    }
    // The complete list of names, so a temporary forgotten by any of the runs would show up.
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"fifo", "file.log", "file.vgm", "file.wav", "from-fifo"}));
}

// Covers outputs that clash with the input or with each other, known before anything is played
// (status 2), and outputs the file system will not take (status 1). After each case the folder
// must hold just what it held before.
TEST(RetracePlay, OutputsThatCannotBeRightAreRefusedAndLeaveNothing) {
    TempDir dir;
    const Bytes module = variedModule().build();
    const std::string tune = dir.file("tune.rad", module);
    // The link leads to the module under another name, so comparing the paths as text would not
    // find the clash.
    std::filesystem::create_symlink("tune.rad", dir.path("link.rad"));
    struct Case {
        std::string arguments;
        int status;
        std::string error;
    };
    // Stems are named channel-N.wav inside their folder, so a WAV called channel-0.wav there meets
    // the first of them. In the fourth case the stems' folder would be new at two levels; when the
    // WAV's folder turns out not to exist, neither level may stay behind.
    const Case cases[] = {
        {tune + " --ticks 9 --wav " + tune, 2, "is also an input"},
        {tune + " --ticks 9 --vgm " + dir.path("link.rad"), 2, "is also an input"},
        {tune + " --ticks 9 --wav " + dir.path("channel-0.wav") + " --stems " + dir.path("."), 2, "are the same file"},
        {tune + " --ticks 9 --stems " + dir.path("new/deep") + " --wav " + dir.path("nope/o.wav"), 1,
         "nope/o.wav: No such file or directory"},
        {tune + " --ticks 9 --roll " + dir.path("r.png") + " --stems " + dir.path("tune.rad"), 1, "tune.rad"},
    };
    for (const Case& c : cases) {
        const Outcome run = runPlay(c.arguments);
        EXPECT_EQ(run.status, c.status) << c.arguments;
        EXPECT_NE(run.err.find(c.error), std::string::npos) << c.arguments << ": " << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_EQ(dir.names(), (std::vector<std::string>{"link.rad", "tune.rad"})) << c.arguments;
    }
    EXPECT_TRUE(dir.read("tune.rad") == std::string(module.begin(), module.end()));
}

// Three kinds of full disk: a device that refuses all data, the same device as standard output,
// and a file system too small for the stems. The expected text is compared whole, so a reason
// given twice for one file would fail.
TEST(RetracePlay, FailedWritesGiveTheSystemsReasonOncePerFile) {
    TempDir dir;
    // Writing to /dev/full fails with "No space left on device". Through the link the output has a
    // name in the test's folder, and both the link and the device must still be there afterwards.
    std::filesystem::create_symlink("/dev/full", dir.path("full"));
    Outcome run = runPlay("--builtin 0 --ticks 9 --wav " + dir.path("full") + " --vgm " + dir.path("v.vgm"));
    EXPECT_EQ(run.status, 1);
    // The VGM could have been written, but it is not mentioned and, as the list of names below
    // shows, not kept: one failed output fails the run as a whole.
    EXPECT_EQ(run.err, "retrace-play: cannot write " + dir.path("full") + ": No space left on device\n");
    // Messages on standard output are checked as well as files.
    run = runPlay("--builtin 0 --info", dir.path("full"));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "retrace-play: standard output: No space left on device\n");
    EXPECT_EQ(dir.names(), std::vector<std::string>{"full"});
    EXPECT_EQ(std::filesystem::status("/dev/full").type(), std::filesystem::file_type::character);

    // A full disk, as a small file system of a private mount namespace: every stem fails, each says why.
    const std::string stems = dir.path("small");
    std::filesystem::create_directory(stems);
    // 200 ticks are about 5.7 s, over 500 KB for one stem at 48 kHz, far more than the 64 KB of
    // the file system. The mount exists only inside the namespace, so the remaining names are
    // listed there, by the same inner shell, and written to a file outside the mount.
    const int raw = std::system(("unshare -rm sh -c 'mount -t tmpfs -o size=64k none " + stems +
                                 " && " RETRACE_PLAY " --builtin 0 --ticks 200 --stems " + stems + " 2>" +
                                 dir.path("err") + "; echo $? >" + dir.path("status") + "; ls -A " + stems + " >" +
                                 dir.path("left") + "' 2>/dev/null")
                                    .c_str());
    if (raw != 0 || dir.read("status").empty()) GTEST_SKIP() << "no private mount namespace here for a full disk";
    EXPECT_EQ(dir.read("status"), "1\n");
    std::string expected;
    // One line for each of the nine channels, in channel order; the first failure must not hide
    // the others.
    for (int channel = 0; channel <= 8; ++channel) {
        expected += "retrace-play: cannot write " + stems + "/channel-" + std::to_string(channel) +
                    ".wav: No space left on device\n";
    }
    EXPECT_EQ(dir.read("err"), expected);
    EXPECT_EQ(dir.read("left"), "");   // no temporary left on the full disk
}

TEST(RetracePlay, AnOutputToStandardOutputThatFailsKeepsEveryFileAsItWas) {
    // A reader that goes away early fails the stream, and so the run, as a full disk would.
    TempDir dir;
    const std::string old = dir.file("x.wav", Bytes{'o', 'l', 'd'});
    // The shell gives the pipeline head's status, so the player's own is written to a file by the
    // group on the left. The player must outlast the broken pipe: killed by SIGPIPE it would leave
    // neither its message nor status 1.
    const int raw = std::system(("{ " RETRACE_PLAY " --builtin 3 --seconds 60 --opl-log - --wav " + old + " --vgm " +
                                 dir.path("x.vgm") + " 2>" + dir.path("err") + "; echo $? >" + dir.path("status") +
                                 "; } | head -c 10 >/dev/null")
                                    .c_str());
    ASSERT_EQ(raw, 0);
    EXPECT_EQ(dir.read("status"), "1\n");
    EXPECT_EQ(dir.read("err"), "retrace-play: cannot write standard output: Broken pipe\n");
    // x.vgm is absent and x.wav below has its old content: the files take their names only after
    // the stream has succeeded.
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"err", "status", "x.wav"}));
    EXPECT_EQ(dir.read("x.wav"), "old");
}

// A VGM's header holds lengths that are known only at the end, and a stream cannot be wound back
// to fill them in, so the file is first completed on disk and then copied out.
TEST(RetracePlay, AVgmToAStreamIsPutTogetherInTmpdir) {
    TempDir dir;
    struct Case {
        std::string tmpdir;
        int status;
        std::string error;
    };
    // The first case uses the test's folder as TMPDIR, so the list of names at the end also shows
    // that the temporary file was removed.
    const Case cases[] = {
        {dir.path(""), 0, ""},
        {dir.path("missing"), 1,
         "retrace-play: cannot write standard output: cannot make a temporary file in " + dir.path("missing") +
             ": No such file or directory\n"},
    };
    for (const Case& c : cases) {
        const int raw = std::system(("TMPDIR=" + c.tmpdir + " " RETRACE_PLAY " --builtin 0 --ticks 9 --vgm - >" +
                                     dir.path("out") + " 2>" + dir.path("err"))
                                        .c_str());
        // std::system returns a wait status, from which the exit code has to be taken.
        EXPECT_EQ(WEXITSTATUS(raw), c.status) << c.tmpdir;
        EXPECT_EQ(dir.read("err"), c.error);
        EXPECT_EQ(dir.read("out").substr(0, c.status == 0 ? 4 : 0), c.status == 0 ? "Vgm " : "");
    }
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"err", "out"}));
}

// Renaming onto a mount point fails with "Device or resource busy", which makes the second name
// fail at the last moment, after the first has been replaced.
TEST(RetracePlay, ANameTakenIsPutBackWhenALaterOneCannotBeTaken) {
    // The second output's name is a mount point (a private bind mount of a mount namespace): every
    // check before the names are taken passes, the first name is taken, the second cannot be,
    // and the first gets back what stood there.
    TempDir dir;
    dir.file("first.log", Bytes{'k', 'e', 'e', 'p'});
    dir.file("second.vgm", Bytes{'o', 'l', 'd'});
    dir.file("mounted", Bytes{'m'});
    // The script is later put in single quotes for the outer shell, so its own text must hold
    // none. The mount ends with the namespace.
    const std::string script = "mount --bind " + dir.path("mounted") + " " + dir.path("second.vgm") +
                               " && " RETRACE_PLAY " --builtin 0 --ticks 60 --opl-log " + dir.path("first.log") +
                               " --vgm " + dir.path("second.vgm") + " 2>" + dir.path("err") + "; echo $? >" +
                               dir.path("status");
    const int raw = std::system(("unshare -rm sh -c '" + script + "' 2>/dev/null").c_str());
    if (raw != 0 || dir.read("status").empty()) GTEST_SKIP() << "no private mount namespace here";
    EXPECT_EQ(dir.read("status"), "1\n");
    EXPECT_EQ(dir.read("err"), "retrace-play: cannot write " + dir.path("second.vgm") + ": Device or resource busy\n");
    // Read outside the namespace, where nothing is mounted: the first file has its old content
    // back, and the second shows what lay beneath the mount.
    EXPECT_EQ(dir.read("first.log"), "keep");
    EXPECT_EQ(dir.read("second.vgm"), "old");
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"err", "first.log", "mounted", "second.vgm", "status"}));
}

// Starts a long run, waits until its temporaries exist, sends a signal and looks at what is left.
// The run must clean up and still die by that very signal, so that whoever started it sees the
// true cause.
TEST(RetracePlay, SignalsRemoveEveryTemporaryAndFolderOfTheRun) {
    TempDir dir;
    struct Case {
        int signal;
        bool ignored;   // by whoever started the run (nohup; a script's background job)
    };
    const Case cases[] = {{SIGINT, false},  {SIGTERM, false}, {SIGHUP, false},   {SIGQUIT, false}, {SIGUSR1, false},
                          {SIGUSR2, false}, {SIGALRM, false}, {SIGXCPU, false},  {SIGXFSZ, false}, {SIGVTALRM, false},
                          {SIGPROF, false}, {SIGABRT, false}, {SIGRTMIN, false}, {SIGHUP, true},   {SIGINT, true}};
    const rlimit noCore{0, 0};   // the signals that dump core by default leave none in the test's folder
    // The limit in force before, put back after the loop. The children inherit the lowered one
    // when they are spawned.
    rlimit core{};
    ::getrlimit(RLIMIT_CORE, &core);
    ::setrlimit(RLIMIT_CORE, &noCore);
    for (const Case& c : cases) {
        // Written anew for each signal, so every round begins with the same old file, which the
        // interrupted run must not have replaced.
        const std::string existing = dir.file("existing.wav", Bytes{'o', 'l', 'd'});
        const std::string stems = dir.path("new/stems");
        const std::string log = dir.path("run.log");
        // 1500000 ticks are almost twelve hours of tune, so the run is still busy when the signal
        // comes. The pointers refer to the strings above, which live until the end of the round,
        // and the list ends with a null as exec needs.
        const char* arguments[] = {RETRACE_PLAY,     "--builtin", "0",           "--ticks",   "1500000",   "--wav",
                                   existing.c_str(), "--stems",   stems.c_str(), "--opl-log", log.c_str(), nullptr};
        // An ignored disposition is what a child inherits across exec.
        struct sigaction ignore {
        }, previous{};
        ignore.sa_handler = SIG_IGN;
        // The test process ignores the signal only while it spawns the child, then takes back its
        // former disposition.
        if (c.ignored) ::sigaction(c.signal, &ignore, &previous);
        pid_t child = 0;
        ASSERT_EQ(::posix_spawn(&child, RETRACE_PLAY, nullptr, nullptr, const_cast<char**>(arguments), environ), 0);
        if (c.ignored) ::sigaction(c.signal, &previous, nullptr);
        // Once every temporary exists the run is under way.
        auto temporaries = [&] {
            // Counts names that begin with a dot, folders below included, since the stems are two
            // levels down.
            std::size_t count = 0;
            for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path(""))) {
                count += entry.path().filename().string().starts_with(".");
            }
            return count;
        };
        // Looks every 10 ms for up to 20 s. Eleven temporaries are expected: the WAV, nine stems
        // and the register log.
        for (int waited = 0; temporaries() < 11 && waited < 20'000; waited += 10) ::usleep(10'000);
        ASSERT_EQ(temporaries(), 11u) << "the run did not start";
        ::kill(child, c.signal);
        // An ignored signal leaves the run going until SIGTERM ends it; one that was caught ends it
        // first, as it comes first.
        if (c.ignored) ::kill(child, SIGTERM);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // With the signal ignored the run must survive it and end by the SIGTERM sent after it; a
        // run that ended by the first signal would have lost the disposition it inherited.
        const int expected = c.ignored ? SIGTERM : c.signal;
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == expected) << c.signal << ": " << status;
        // Neither the temporaries nor the log nor the folders new and new/stems may remain.
        EXPECT_EQ(dir.names(), std::vector<std::string>{"existing.wav"}) << c.signal;
        EXPECT_EQ(dir.read("existing.wav"), "old");
    }
    ::setrlimit(RLIMIT_CORE, &core);
}

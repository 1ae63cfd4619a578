// retrace-record as a user runs it: the real program, its files, its status and its messages.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "TempDirectory.hpp"
#include "common/Png.hpp"
#include "data/BuiltInData.hpp"
#include "fake/FakePlatform.hpp"
#include "show/Show.hpp"

namespace fs = std::filesystem;

namespace {

// A dump is 320 x 200 pixel bytes followed by 256 DAC entries of three bytes: 64000 + 768 = 64768.
constexpr std::size_t dumpBytes = platform::visiblePixels + 768;
// The colour of a menu line at rest. The DAC entries from 128 on belong to the lines, and the
// highlighted line's entry differs from this.
constexpr platform::Rgb6 menuBase{32, 32, 48};
constexpr int descriptionFirstRow = 151;
// Inclusive, so the description area has 32 rows, or 10240 pixels.
constexpr int descriptionLastRow = 182;
// A pixel value, that is an index into the DAC, not a colour.
constexpr std::uint8_t textColour = 137;

struct Outcome {
    // Stays -1 when the shell did not exit normally, which no expected status equals.
    int status = -1;
    std::string out;
    std::string err;
};

struct Dump {
    std::vector<std::uint8_t> pixels;
    std::vector<platform::Rgb6> dac;
    // Both rows count, hence the + 1. The dump must be a full one: on an empty Dump these
    // iterators would point outside the vector.
    int countInRows(std::uint8_t value, int firstRow, int lastRow) const {
        return static_cast<int>(
            std::count(pixels.begin() + firstRow * 320, pixels.begin() + (lastRow + 1) * 320, value));
    }
};

// Runs the program through a shell inside the test folder. Relative names therefore land where
// files() sees them and appear in messages just as they were typed.
class Recorder : public TempDirectoryTest {
protected:
    Outcome record(const std::vector<std::string>& arguments) const {
        // RETRACE_RECORD is a string literal joined to its neighbours at compile time. Arguments
        // are wrapped in single quotes, so spaces and newlines pass unchanged, but an argument
        // must not contain a single quote itself.
        std::string command = "cd '" + dir.string() + "' && '" RETRACE_RECORD "'";
        for (const std::string& argument : arguments) command += " '" + argument + "'";
        command += " >.stdout 2>.stderr";
        // std::system returns a wait status, not the exit code, so it has to be unpacked before it
        // can be compared with 0, 1 or 2.
        const int status = std::system(command.c_str());
        Outcome run;
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.out = read(".stdout");
        run.err = read(".stderr");
        // Both captures are removed before returning, so that a listing afterwards shows nothing
        // but the program's own files and those the test made.
        fs::remove(dir / ".stdout");
        fs::remove(dir / ".stderr");
        return run;
    }
    Dump dump(const std::string& name) const {
        const std::string bytes = read(name);
        EXPECT_EQ(bytes.size(), dumpBytes) << name;
        Dump result;
        // The expectation above records the failure but does not stop the test. Callers that index
        // the DAC therefore assert first that it is not empty.
        if (bytes.size() != dumpBytes) return result;
        result.pixels.assign(bytes.begin(), bytes.begin() + platform::visiblePixels);
        // Three bytes make one entry, giving 256 in all. The casts drop the sign that a plain char
        // may carry.
        for (std::size_t i = platform::visiblePixels; i < dumpBytes; i += 3) {
            result.dac.push_back({static_cast<std::uint8_t>(bytes[i]), static_cast<std::uint8_t>(bytes[i + 1]),
                                  static_cast<std::uint8_t>(bytes[i + 2])});
        }
        return result;
    }
};

// A final newline adds no empty line, so a size of 1 means one message whether or not it is
// terminated.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
}

// The message is stored as DOS prints it, ended by '$' and with CR LF line ends. The expected text
// stops before the '$' and keeps just the LF.
std::string signOff() {
    std::string text;
    for (std::uint8_t c : data::exitMessage) {
        if (c == '$') break;
        if (c != '\r') text += static_cast<char>(c);
    }
    return text;
}

}   // namespace

TEST_F(Recorder, BadArgumentsStopBeforeTheShowWithOneLineNamingTheProblem) {
    struct Case {
        std::vector<std::string> arguments;
        std::string named;
    };
    // Most cases are wrong in themselves, others only together with a second option or the cap:
    // 500000 retraces would take about 7134 s, while ten minutes end at retrace 42051.78. A name
    // may clash with another by its target alone, as a.png and ./a.png do.
    const Case cases[] = {
        {{"--keys", "5:home2"}, "unknown key 'home2'"},
        {{"--keys", "5up"}, "'5up'"},
        {{"--keys", "x:up"}, "'x:up'"},
        {{"--keys", "5:up,"}, "N:KEY"},
        {{"--keys", "-1:up"}, "'-1:up'"},
        {{"--frames", "ten"}, "'ten'"},
        {{"--frames", "10000000000000"},
         "--frames needs a number of retraces from 0 to 1000000000000, not '10000000000000'"},
        {{"--frames", "5", "--frames", "6"}, "--frames is given twice"},
        {{"--dump", "abc"}, "N:FILE"},
        {{"--dump", "0:d.bin"}, "count from 1"},
        {{"--frames", "10", "--dump", "11:d.bin"}, "after --frames 10"},
        {{"--dump", "500000:d.bin"}, "ten-minute cap"},
        {{"--screenshot", "5:a.png", "--dump", "6:./a.png"}, "a.png and ./a.png are the same file"},
        {{"--frames", "9", "--wav", "o.wav", "--vgm", "o.wav"}, "o.wav and o.wav are the same file"},
        {{"--dump", "5:-"}, "'-' (standard output) is only for the outputs that stream"},
        {{"--wav", "-"}, "needs the length of the run in advance"},
        {{"--rate", "44100"}, "--rate has no use without --wav"},
        {{"--opl-log"}, "--opl-log needs a value"},
        {{"--fast"}, "unknown option '--fast'"},
        {{"stray"}, "unexpected argument 'stray'"},
        {{"--", "--frames"}, "unexpected argument '--frames'"},
    };
    for (const Case& c : cases) {
        // A good output beside the bad argument must not appear either.
        std::vector<std::string> arguments = c.arguments;
        // The case of --opl-log without a value needs it to stand last; a second one after it
        // would change what is tested.
        if (std::find(c.arguments.begin(), c.arguments.end(), "--opl-log") == c.arguments.end()) {
            arguments.push_back("--opl-log=log.txt");
        }
        const Outcome run = record(arguments);
        const std::string shown = c.arguments.front() + " " + (c.arguments.size() > 1 ? c.arguments[1] : "");
        // 2 is the status of a command line that cannot be used. Runs that start properly and then
        // fail give 1 in the tests below.
        EXPECT_EQ(run.status, 2) << shown;
        EXPECT_EQ(lines(run.err).size(), 1u) << shown << ": " << run.err;
        EXPECT_NE(run.err.find(c.named), std::string::npos) << shown << ": " << run.err;
        EXPECT_EQ(run.out, "") << shown;
        EXPECT_EQ(files(), std::vector<std::string>{}) << shown;
    }
}

TEST_F(Recorder, StartUpScreenHoldsPaletteLogoAndThenTheFirstDescription) {
    const Outcome run = record({"--frames", "2", "--dump", "1:one.bin", "--dump", "2:two.bin"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");   // stopped by --frames: no closing, no sign-off
    const Dump one = dump("one.bin");
    const Dump two = dump("two.bin");
    // The loops below index the DAC, so a dump of the wrong size has to end the test here.
    ASSERT_FALSE(one.dac.empty());
    ASSERT_FALSE(two.dac.empty());

    for (std::size_t i = 0; i < 64; ++i) {
        const auto level = static_cast<std::uint8_t>(i);
        EXPECT_EQ(one.dac[i], (platform::Rgb6{level, level, level})) << i;
    }
    for (std::size_t i = 0; i < 48; ++i) EXPECT_EQ(one.dac[64 + i], data::logoPalette[i]) << i;
    for (std::size_t i = 0; i < 59; ++i) EXPECT_EQ(one.dac[138 + i], data::spritePalette[i]) << i;
    for (std::size_t i = 129; i <= 137; ++i) EXPECT_EQ(one.dac[i], menuBase) << i;

    // The logo's pixels are in front of everything; only its empty pixels may show stars or sprites.
    for (std::size_t i = 0; i < data::logoBytes; ++i) {
        if (data::logoImage[i] != 0) {
            ASSERT_EQ(one.pixels[i], data::logoImage[i]) << i;
        }
    }
    // Retrace 1 shows the description area just cleared; retrace 2 the first description in it.
    EXPECT_EQ(one.countInRows(textColour, descriptionFirstRow, descriptionLastRow), 0);
    EXPECT_GT(two.countInRows(textColour, descriptionFirstRow, descriptionLastRow), 500);
    EXPECT_GT(one.countInRows(textColour, 53, 59), 300);   // the title
}

TEST_F(Recorder, EnterSwitchesTheDescriptionThroughOneBlankFrame) {
    // A key given for retrace 30 is acted on after that retrace, so dump 30 still shows the old
    // text, 31 the cleared area and 32 the new text.
    const Outcome run = record({"--keys", "20:down,30:enter", "--frames", "60", "--dump", "30:before.bin", "--dump",
                                "31:blank.bin", "--dump", "32:after.bin", "--dump", "60:later.bin"});
    ASSERT_EQ(run.status, 0) << run.err;
    const Dump before = dump("before.bin");
    const Dump blank = dump("blank.bin");
    const Dump after = dump("after.bin");
    const Dump later = dump("later.bin");
    ASSERT_FALSE(later.dac.empty());

    // Reduces the area to text or no text. Whatever else changes in those rows between two dumps
    // then does not count as a different description.
    auto text = [](const Dump& d) {
        std::vector<bool> ink;
        for (int i = descriptionFirstRow * 320; i < (descriptionLastRow + 1) * 320; ++i)
            ink.push_back(d.pixels[i] == textColour);
        return ink;
    };
    EXPECT_GT(before.countInRows(textColour, descriptionFirstRow, descriptionLastRow), 500);
    EXPECT_EQ(blank.countInRows(textColour, descriptionFirstRow, descriptionLastRow), 0);
    EXPECT_GT(after.countInRows(textColour, descriptionFirstRow, descriptionLastRow), 500);
    EXPECT_NE(text(after), text(before));
    EXPECT_EQ(text(later), text(after));
    // The highlight left line 0 for line 1 and stayed there through the switch.
    EXPECT_EQ(later.dac[128], menuBase);
    EXPECT_NE(later.dac[129], menuBase);
}

TEST_F(Recorder, DumpsMatchTheTestHostAtTheSameRetrace) {
    const Outcome run = record({"--keys", "12:down,12:down,25:enter,40:up", "--frames", "90", "--dump", "90:d.bin"});
    ASSERT_EQ(run.status, 0) << run.err;
    const Dump recorded = dump("d.bin");
    ASSERT_FALSE(recorded.dac.empty());

    // Runs the same show in this process on the fake platform, as an independent reference for the
    // recorded dump.
    auto core = std::make_unique<show::Core>();
    fake::FakePlatform machine;
    // The same presses as in --keys above, as ASCII and scan code: down is 00 50, enter 0D 1C, up
    // 00 48. Two at one retrace also show that both are taken.
    machine.queueKey(12, {0x00, 0x50});
    machine.queueKey(12, {0x00, 0x50});
    machine.queueKey(25, {0x0D, 0x1C});
    machine.queueKey(40, {0x00, 0x48});
    machine.stopAfter(89);   // the screen as the 90th retrace shows it
    // The fake leaves the show by throwing Stop, so the exception is the expected way out and
    // needs no handling.
    try {
        show::runShow(*core, machine);
    } catch (const fake::FakePlatform::Stop&) {}
    // The recorded vector sets the length: the visible pixels are compared, and what the frame
    // buffer holds beyond them is not.
    EXPECT_TRUE(std::equal(recorded.pixels.begin(), recorded.pixels.end(), machine.screen().pixels));
    for (int i = 0; i < platform::dacEntries; ++i) EXPECT_EQ(recorded.dac[i], machine.dac(i)) << i;
}

TEST_F(Recorder, EscEitherWayEndsWithSilenceAndTheSignOff) {
    // `esc` arrives as a BIOS keystroke, `esc-port` does not, as the name lookup refuses it. Both
    // must lead to the same closing. There is no --frames, so the show has to end by itself.
    for (const char* key : {"10:esc", "10:esc-port"}) {
        const Outcome run = record({"--keys", key, "--opl-log", "log.txt"});
        EXPECT_EQ(run.status, 0) << key << ": " << run.err;
        EXPECT_EQ(run.out, signOff()) << key;
        const std::vector<std::string> log = lines(read("log.txt"));
        // 20h to F5h are 0xF5 - 0x20 + 1 = 214 registers, one line each. The assertion keeps the
        // index below from wrapping around.
        ASSERT_GE(log.size(), 214u) << key;
        // The closing silences the chip at once: 20h to F5h, all 0, in the pass after retrace 10.
        for (int reg = 0x20; reg <= 0xF5; ++reg) {
            char expected[16];
            std::snprintf(expected, sizeof expected, "10 %02X 00", reg);
            // Counts back from the end of the log, so the zeros must come in register order and
            // nothing may be written after them.
            ASSERT_EQ(log[log.size() - 214 + static_cast<std::size_t>(reg - 0x20)], expected) << key;
        }
    }
}

TEST_F(Recorder, FramesStopsTheShowAndTheCapEndsItWithStatusOne) {
    Outcome run = record({"--frames", "50", "--opl-log", "log.txt"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // stoi stops at the first space, so it reads the retrace at the start of a line. A write
    // during the last retrace, 50, is still allowed.
    for (const std::string& line : lines(read("log.txt"))) EXPECT_LE(std::stoi(line), 50) << line;

    // A capped run has failed: its outputs keep what they held.
    fs::remove(dir / "log.txt");
    std::ofstream(path("capped.txt")) << "old";
    // 42051 is the last retrace before the ten minutes are over, so the argument is accepted.
    // Without --frames or Esc the run then goes on until the cap stops it.
    run = record({"--opl-log", "capped.txt", "--dump", "42051:last.bin"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("ten-minute cap"), std::string::npos) << run.err;
    EXPECT_EQ(lines(run.err).size(), 1u) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(read("capped.txt"), "old");
    // The capture is dropped as well: last.bin must not appear.
    EXPECT_EQ(files(), std::vector<std::string>{"capped.txt"});
}

TEST_F(Recorder, ScreenshotIsTheDumpThroughTheDacAndRunsRepeatExactly) {
    const std::vector<std::string> arguments{"--keys",   "15:down",      "--frames", "77",        "--dump",
                                             "77:d.bin", "--screenshot", "77:s.png", "--opl-log", "log.txt"};
    ASSERT_EQ(record(arguments).status, 0);
    // The second run writes to the same names, so the first results are kept in memory before it
    // starts.
    const std::string firstDump = read("d.bin");
    const std::string firstPng = read("s.png");
    const std::string firstLog = read("log.txt");
    ASSERT_EQ(record(arguments).status, 0);
    EXPECT_EQ(read("d.bin"), firstDump);
    EXPECT_EQ(read("s.png"), firstPng);
    EXPECT_EQ(read("log.txt"), firstLog);

    const Dump d = dump("d.bin");
    ASSERT_FALSE(d.dac.empty());
    platform::FrameBuffer screen;
    std::copy(d.pixels.begin(), d.pixels.end(), screen.pixels);
    // Not initialised here, but the dump holds all 256 entries and the copy below fills them.
    common::Dac dac;
    std::copy(d.dac.begin(), d.dac.end(), dac);

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, path("s.png").c_str())) << image.message;
    image.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> decoded(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, decoded.data(), 0, nullptr)) << image.message;
    // The picture is not compared with a stored file but with the dump of the same retrace,
    // converted here, so the two captures must agree on every visible pixel.
    EXPECT_EQ(decoded, common::screenToRgb(screen, dac));
}

TEST_F(Recorder, ARunThatCannotDoWhatWasAskedFailsWithoutTheSignOff) {
    // A capture whose retrace never comes; a key the full keyboard buffer loses.
    std::string sixteenDowns;
    // A PC's BIOS buffer holds 15 keystrokes, and these 16 all arrive at retrace 5, before the
    // show can take one out. The trailing comma lets the next key be appended directly.
    for (int i = 0; i < 16; ++i) sixteenDowns += "5:down,";
    struct Case {
        std::vector<std::string> arguments;
        std::string error;
    };
    // In the first case Esc ends the show long before retrace 5000. In both, early.bin was due
    // before the failure and still must not be left behind.
    const Case cases[] = {
        {{"--keys", "10:esc", "--dump", "5:early.bin", "--dump", "5000:late.bin"},
         "retrace-record: late.bin not written: the show ended after "},
        {{"--keys", sixteenDowns + "10:esc", "--dump", "5:early.bin"},
         "retrace-record: retrace 5: the keyboard buffer is full, a key is lost\n"},
    };
    std::ofstream(path("existing.wav")) << "old";
    for (const Case& c : cases) {
        std::vector<std::string> arguments = c.arguments;
        arguments.insert(arguments.end(), {"--wav", "existing.wav"});
        const Outcome run = record(arguments);
        EXPECT_EQ(run.status, 1) << c.error;
        EXPECT_EQ(run.out, "") << c.error;
        // Only the beginning is compared, since the first message goes on with the retrace at
        // which the show ended.
        EXPECT_EQ(run.err.substr(0, c.error.size()), c.error);
        EXPECT_EQ(lines(run.err).size(), 1u) << run.err;
        EXPECT_EQ(read("existing.wav"), "old");
        EXPECT_EQ(files(), std::vector<std::string>{"existing.wav"});
    }
}

TEST_F(Recorder, ACaptureEveryFrameNeedsNoDescriptorEach) {
    // A video's worth of captures, far more than the process may hold open at once.
    std::string command = "cd '" + dir.string() + "' && ulimit -n 32 && '" RETRACE_RECORD "' --frames 100";
    // Each capture is named after its retrace, so 100 distinct files are expected.
    for (int retrace = 1; retrace <= 100; ++retrace)
        command += " --dump " + std::to_string(retrace) + ":" + std::to_string(retrace);
    // The limit of 32 is set in the same shell that starts the program, which inherits it; the
    // test process keeps its own. That is why record() is not used here.
    const int status = std::system((command + " 2>.stderr").c_str());
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0) << read(".stderr");
    fs::remove(dir / ".stderr");
    EXPECT_EQ(files().size(), 100u);
    EXPECT_EQ(read("100").size(), dumpBytes);
}

TEST_F(Recorder, OutputsTheSystemRefusesAreStatusOneWithItsReason) {
    // /dev/full can be opened, but writing to it fails for lack of space. The error thus appears
    // when data is written, not when the output is opened.
    fs::create_symlink("/dev/full", dir / "full");
    struct Case {
        std::vector<std::string> arguments;
        std::string reason;
    };
    const Case cases[] = {
        {{"--screenshot", "5:missing/s.png"}, "cannot write missing/s.png: No such file or directory"},
        {{"--opl-log", "."}, "cannot write .: is a directory"},
        {{"--dump", "5:full"}, "cannot write full: No space left on device"},
        {{"--wav", "full"}, "cannot write full: No space left on device"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = c.arguments;
        // good.vgm could be written without trouble; it is there to show that one refused output
        // holds back the others.
        arguments.insert(arguments.end(), {"--frames", "10", "--vgm", "good.vgm"});
        const Outcome run = record(arguments);
        EXPECT_EQ(run.status, 1) << c.reason;
        EXPECT_EQ(run.err, "retrace-record: " + c.reason + "\n");
        EXPECT_EQ(files(), std::vector<std::string>{"full"}) << c.reason;   // the good output is not written either
    }
    // The link was followed to a device, and the device must not have been replaced by a regular
    // file.
    EXPECT_EQ(fs::status("/dev/full").type(), fs::file_type::character);
}

TEST_F(Recorder, StandardOutputCarriesAStreamOrTheSignOff) {
    // A stream to standard output is the file's very bytes; the sign-off moves to standard error.
    ASSERT_EQ(record({"--keys", "10:esc", "--vgm", "log.vgm"}).status, 0);
    // The show still ends by Esc, but the sign-off would corrupt the stream, so the two texts must
    // arrive on different channels.
    Outcome run = record({"--keys", "10:esc", "--vgm", "-"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, read("log.vgm"));
    EXPECT_EQ(run.err, signOff());
    // A WAV's header goes out first, so its length is that of --frames.
    ASSERT_EQ(record({"--frames", "100", "--wav", "sound.wav"}).status, 0);
    // Standard output may be a pipe, where the header cannot be corrected afterwards. With
    // --frames its length is known from the start, so the bytes equal those of the file.
    run = record({"--frames", "100", "--wav", "-"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, read("sound.wav"));
    // A standard output that takes nothing costs no file: the outputs are saved, then it is reported.
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    ::close(pipeEnds[0]);
    // The read end is closed before the run, so writing the sign-off fails with EPIPE. The program
    // must also survive SIGPIPE, which would otherwise kill it before it could report anything.
    // The shell inherits the write end under the same number.
    const std::string command = "cd '" + dir.string() +
                                "' && '" RETRACE_RECORD "' --keys 10:esc --wav w.wav 2>.stderr >&" +
                                std::to_string(pipeEnds[1]);
    const int status = std::system(command.c_str());
    ::close(pipeEnds[1]);
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 1);
    EXPECT_EQ(read(".stderr"), "retrace-record: standard output: Broken pipe\n");
    // The WAV file has its name and its header although the run ends with status 1: a sign-off
    // that could not be printed does not undo the outputs.
    EXPECT_EQ(read("w.wav").substr(0, 4), "RIFF");
    fs::remove(dir / ".stderr");
    EXPECT_EQ(files(), (std::vector<std::string>{"log.vgm", "sound.wav", "w.wav"}));
}

// tunec as the build runs it: its files, its status and its messages.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// gcc says so with a macro, clang with a feature test.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool underAddressSanitizer = true;
#elif defined(__has_feature)
constexpr bool underAddressSanitizer = __has_feature(address_sanitizer);
#else
constexpr bool underAddressSanitizer = false;
#endif

class Tunec : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("retrace-tunec-" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string path(const std::string& name) const { return (dir / name).string(); }
    std::string read(const std::string& name) const {
        std::ifstream in(dir / name, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Runs a shell command line with the tunec binary as $TUNEC; its status, standard error in `err`.
    int run(const std::string& command) const {
        const int status = std::system(("export TUNEC='" TUNEC "'; " + command + " 2>'" + path("err") + "'").c_str());
        err = read("err");
        fs::remove(dir / "err");
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    fs::path dir;
    mutable std::string err;
};

TEST_F(Tunec, SourcesThatCannotBeReadSayWhy) {
    fs::create_directory(dir / "folder");
    EXPECT_EQ(run("$TUNEC --info " + path("folder")), 1);
    EXPECT_EQ(err, path("folder") + ": cannot read: Is a directory\n");
    EXPECT_EQ(run("$TUNEC --info " + path("missing.tune")), 1);
    EXPECT_EQ(err, path("missing.tune") + ": cannot read: No such file or directory\n");
    // An endless device is read only as far as a tune source could go.
    EXPECT_EQ(run("$TUNEC --info /dev/zero"), 1);
    EXPECT_EQ(err, "/dev/zero: larger than 4194304 bytes\n");
    // A control byte in the source is shown, not handed to the terminal.
    std::ofstream(path("odd.tune")) << "tem\x1b"
                                       "po 5\n";
    EXPECT_EQ(run("$TUNEC " + path("odd.tune")), 1);
    EXPECT_EQ(err, path("odd.tune") + ":1: unknown directive 'tem\\x1Bpo'\n");
}

// Each source is compiled, so one run names the faults of all of them, and none is written.
TEST_F(Tunec, EverySourceIsReportedAndNothingWrittenWhenOneHasFaults) {
    std::ofstream(path("bad.tune")) << "speed 3\ntempo 5\n";
    EXPECT_EQ(run("$TUNEC --out " + path("out") + " " + path("missing.tune") + " " + path("bad.tune")), 1);
    EXPECT_EQ(err, path("missing.tune") + ": cannot read: No such file or directory\n" + path("bad.tune") +
                       ":2: unknown directive 'tempo'\n");
    EXPECT_FALSE(fs::exists(dir / "out"));
}

// The order as it plays, repeats written out: what review.sh names the roll's patterns by.
TEST_F(Tunec, OrderPrintsThePatternsByOrderPosition) {
    std::ofstream(path("t.tune")) << "speed 3\ninstrument i\n  modulator level 1 attack 2 decay 3 sustain 4 release 5\n"
                                     "  carrier level 1 attack 2 decay 3 sustain 4 release 5\nend\n"
                                     "channel 0 lead instrument i\n"
                                     "pattern a\n  lead C4\nend\npattern b\n  lead D4\nend\n"
                                     "order a [a b [b]x2]x2 ; the end\norder b\n";
    const std::string out = path("order.txt");
    ASSERT_EQ(run("$TUNEC --order " + path("t.tune") + " " + path("t.tune") + " >" + out), 0) << err;
    EXPECT_EQ(read("order.txt"), "a,a,b,b,b,a,b,b,b,b\na,a,b,b,b,a,b,b,b,b\n");
}

TEST_F(Tunec, ASourceSavedWithAByteOrderMarkCompilesAsWithout) {
    const std::string tune = TUNE_SOURCES "/0-neon-highway.tune";
    ASSERT_EQ(run("$TUNEC --out " + path("plain") + " " + tune), 0) << err;
    ASSERT_EQ(run("printf '\\357\\273\\277' | cat - " + tune + " >" + path("0-neon-highway.tune") +
                  " && $TUNEC --out " + path("marked") + " " + path("0-neon-highway.tune")),
              0)
        << err;
    EXPECT_EQ(read("marked/0-neon-highway.rad"), read("plain/0-neon-highway.rad"));
}

TEST_F(Tunec, AFullDiskLeavesNoTemporaryAndSaysSo) {
    const std::string tune = TUNE_SOURCES "/0-neon-highway.tune";
    fs::create_directory(dir / "small");
    // A full disk: a one-page file system in a private mount namespace.
    const int status = run("unshare -rm sh -c 'mount -t tmpfs -o size=4k none " + path("small") +
                           " && \"$TUNEC\" --out " + path("small") + " " + tune + " 2>&1 | grep -v warning: >" +
                           path("said") + "; ls -A " + path("small") + " >" + path("left") + "'");
    if (status != 0) GTEST_SKIP() << "no private mount namespace here for a full disk";
    EXPECT_EQ(read("said"), "tunec: cannot write " + path("small") + "/0-neon-highway.rad: No space left on device\n");
    EXPECT_EQ(read("left"), "");
}

// A short source that asks for endless repeats is refused at the limit it passes, in one line that
// names it, long before it costs much. The limits put on the run only stop a regression from
// taking the machine with it: the address space (or, under AddressSanitizer, which reserves a
// great deal of it, the resident size) and the processor time.
TEST_F(Tunec, RepeatsAndMacrosStopAtTheirLimitsWithOneLine) {
    const std::string limits = underAddressSanitizer ? "export ASAN_OPTIONS=hard_rss_limit_mb=1024; ulimit -t 30 && "
                                                     : "ulimit -v 1048576 && ulimit -t 30 && ";
    const std::string head =
        "speed 3\ninstrument i\n  modulator level 1 attack 2 decay 3 sustain 4 release 5\n"
        "  carrier level 1 attack 2 decay 3 sustain 4 release 5\nend\nchannel 0 lead instrument i\n";
    auto nested = [](int depth, const std::string& inside) {
        std::string text;
        for (int i = 0; i < depth; ++i) text += "[ ";
        text += inside;
        for (int i = 0; i < depth; ++i) text += " ]";
        return text;
    };
    std::string chain = "define z0 :1\n";   // z7 plays ':1' 64^7 times
    for (int n = 1; n <= 7; ++n) chain += "define z" + std::to_string(n) + " [ z" + std::to_string(n - 1) + " ]x64\n";
    const std::string expands =
        "channel lead expands to more than 16384 characters of tokens in pattern A "
        "(a repeat of tokens that take no line, like ':N' or '@name'?)";
    struct Case {
        std::string defines;   // lines before the pattern, which starts at line 7 without them
        std::string lead;      // the pattern's one note line
        std::string order;
        std::string fault;   // after "t.tune:"
    };
    const Case cases[] = {
        {"", "C4", "[ [ [ [ A ]x128 ]x128 ]x128 ]x128", "10: the order list is longer than 255 entries"},
        {"", "C4", nested(100000, "A"), "10: repeats nest more than 16 deep"},
        {"", "C4", "[ [ [ [ [ ]x255 ]x255 ]x255 ]x255 ]x255 A", "10: '[ ]x255' repeats nothing"},
        {"", nested(100000, "C4"), "A", "8: repeats nest more than 16 deep"},
        {"", "[ [ [ [ [ :1 ]x64 ]x64 ]x64 ]x64 ]x64", "A", "8: " + expands},
        {"", "[ [ [ [ @i ]x64 ]x64 ]x64 ]x64 C4", "A", "8: " + expands},
        {chain, "z7", "A", "16: " + expands},
    };
    for (const Case& c : cases) {
        std::ofstream(path("t.tune")) << head << c.defines << "pattern A\n  lead " << c.lead << "\nend\norder "
                                      << c.order << "\n";
        EXPECT_EQ(run(limits + "$TUNEC " + path("t.tune")), 1) << c.fault;
        EXPECT_EQ(err, path("t.tune") + ":" + c.fault + "\n");
    }
}

TEST_F(Tunec, OptionsFollowTheProgramsRules) {
    const std::string tune = TUNE_SOURCES "/0-neon-highway.tune";
    EXPECT_EQ(run("$TUNEC --out=" + path("out") + " -- " + tune + " >/dev/null"), 0);
    EXPECT_TRUE(fs::is_regular_file(dir / "out" / "0-neon-highway.rad"));
    EXPECT_EQ(run("$TUNEC --bogus " + tune), 2);
    EXPECT_EQ(run("$TUNEC --cpp " + tune + " " + TUNE_SOURCES + "/*.tune"), 2);   // the table over a source
    EXPECT_NE(err.find("is also an input"), std::string::npos) << err;
    // The C++ table is written whole: '-' is refused, and tunec's refusal names no other program's options.
    EXPECT_EQ(run("$TUNEC --cpp - " + tune), 2);
    EXPECT_EQ(
        err.substr(0, err.find('\n')),
        "tunec: '-' (standard output) is only for the outputs that stream, not for one written whole (see --help)");
}

}   // namespace

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "SampleModules.hpp"
#include "play/PlayOptions.hpp"
#include "play/TuneClock.hpp"
#include "play/TuneRun.hpp"

using namespace musictest;

namespace {

music::RadModule asModule(const Bytes& bytes) { return {bytes.data(), static_cast<std::uint32_t>(bytes.size())}; }

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

// Runs the real program with a shell command line, capturing both streams.
Outcome runPlay(const std::string& arguments) {
    const auto dir = std::filesystem::temp_directory_path();
    const std::string stem = "retrace-play-test-" + std::to_string(::getpid());
    const std::string out = (dir / (stem + ".out")).string();
    const std::string err = (dir / (stem + ".err")).string();
    const int raw = std::system((std::string(RETRACE_PLAY) + " " + arguments + " >" + out + " 2>" + err).c_str());
    auto slurp = [](const std::string& path) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };
    Outcome outcome{WEXITSTATUS(raw), slurp(out), slurp(err)};
    std::filesystem::remove(out);
    std::filesystem::remove(err);
    return outcome;
}

class TempDir {
public:
    TempDir() : path_(std::filesystem::temp_directory_path() / ("retrace-play-" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(path_);
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    std::string file(const std::string& name, const Bytes& bytes) const {
        const std::string path = (path_ / name).string();
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    std::string path(const std::string& name) const { return (path_ / name).string(); }
    std::size_t entries() const {
        return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(path_), {}));
    }
private:
    std::filesystem::path path_;
};

}  // namespace

TEST(PlayOptions, Arguments) {
    struct Case {
        std::vector<std::string_view> arguments;
        play::Action action;
        std::optional<std::uint64_t> ticks;
    };
    const Case cases[] = {
        {{"tune.rad"}, play::Action::play, std::nullopt},
        {{"--builtin", "8", "--ticks", "70"}, play::Action::play, 70},
        {{"--seconds=2", "tune.rad"}, play::Action::play, 70},
        {{"--seconds", "0.5", "tune.rad", "--info"}, play::Action::play, 18},
        {{"tune.rad", "--opl-log", "a.log"}, play::Action::play, std::nullopt},
        {{"--help", "--bogus"}, play::Action::help, std::nullopt},
        {{}, play::Action::fail, std::nullopt},
        {{"a.rad", "b.rad"}, play::Action::fail, std::nullopt},
        {{"a.rad", "--builtin", "1"}, play::Action::fail, std::nullopt},
        {{"--builtin", "9"}, play::Action::fail, std::nullopt},
        {{"a.rad", "--ticks", "-1"}, play::Action::fail, std::nullopt},
        {{"a.rad", "--ticks", "5x"}, play::Action::fail, std::nullopt},
        {{"a.rad", "--ticks", "5", "--seconds", "1"}, play::Action::fail, std::nullopt},
        {{"a.rad", "--seconds", "nan"}, play::Action::fail, std::nullopt},
        {{"a.rad", "--ticks"}, play::Action::fail, std::nullopt},
        {{"a.rad", "--info=yes"}, play::Action::fail, std::nullopt},
        {{"a.rad", "--wobble"}, play::Action::fail, std::nullopt},
        {{"a.rad", "--opl-log", ""}, play::Action::fail, std::nullopt},
    };
    for (const Case& c : cases) {
        std::string line;
        for (auto a : c.arguments) line += std::string(a) + " ";
        const play::ParseResult parsed = play::parsePlayOptions(c.arguments);
        EXPECT_EQ(parsed.action, c.action) << line << parsed.error;
        if (parsed.action == play::Action::fail) {
            EXPECT_FALSE(parsed.error.empty()) << line;
        } else if (parsed.action == play::Action::play) {
            EXPECT_EQ(parsed.options.ticks, c.ticks) << line;
        }
    }
}

TEST(PlayLength, UntilTheOrderListFirstWraps) {
    struct Case {
        const char* name;
        ModuleBuilder module;
        std::optional<std::uint64_t> ticks;
    };
    auto with = [](int speed, std::vector<std::uint8_t> orders, Pattern first) {
        ModuleBuilder m;
        m.speed(speed).orders(std::move(orders)).pattern(0, std::move(first));
        return m;
    };
    Case cases[] = {
        {"one pattern", with(6, {0}, {}), 64 * 6},
        {"three positions", with(2, {0, 0, 0}, {}), 3 * 64 * 2},
        {"speed 0", with(0, {0}, {}), 64 * 256},
        // The breaking line lasts speed + 1 ticks: lines 0..9 then the break at 10, on each position.
        {"break on line 10", with(3, {0, 0}, {{10, {effect(0, 0xD, 0)}}}), 2 * (10 * 3 + 4)},
        {"jump back past a position", with(1, {0, 0, 0x00 | 0x80, 0}, {}), 2 * 64},
        {"speed changed on the way", with(4, {0}, {{32, {effect(0, 0xF, 2)}}}), 32 * 4 + 32 * 2},
    };
    for (Case& c : cases) {
        const Bytes image = c.module.build();
        EXPECT_EQ(play::tuneLength(asModule(image)), c.ticks) << c.name;
    }
    EXPECT_EQ(play::tuneLength(asModule(Bytes{1, 2, 3})), std::nullopt) << "refused";
}

TEST(PlayLength, ManyWrapsCountEveryPass) {
    struct Case {
        const char* name;
        ModuleBuilder module;
        std::uint64_t wraps;
        std::optional<std::uint64_t> ticks;
    };
    auto with = [](int speed, std::vector<std::uint8_t> orders, Pattern first) {
        ModuleBuilder m;
        m.speed(speed).orders(std::move(orders)).pattern(0, std::move(first));
        return m;
    };
    Case cases[] = {
        {"one pattern", with(6, {0}, {}), 3, 3 * 64 * 6},
        // The first pass plays positions 0 and 1, every later one position 1 alone.
        {"jump back past the start", with(2, {0, 0, 0x81}, {}), 4, 2 * 64 * 2 + 3 * 64 * 2},
        // The speed set in the first pass holds in every later one.
        {"speed changed on the way", with(4, {0}, {{32, {effect(0, 0xF, 2)}}}), 3, 32 * 4 + 32 * 2 + 2 * 64 * 2},
        // Passes alternate: lines 0..10 with a break to line 32, which starts the next pass there.
        {"break into the middle", with(1, {0}, {{10, {effect(0, 0xD, 32)}}}), 5, 3 * (11 + 1) + 2 * 32},
        // A thousand passes of a long tune come out without playing them all.
        {"speed 0, a thousand times", with(0, std::vector<std::uint8_t>(200, 0), {}), 1000, 1000ull * 200 * 64 * 256},
    };
    for (Case& c : cases) {
        const Bytes image = c.module.build();
        EXPECT_EQ(play::tuneLength(asModule(image), c.wraps), c.ticks) << c.name;
    }
}

TEST(PlayTune, WritesFallOnTheShowsRetraces) {
    // Tick k's writes carry retrace 2k, the start's retrace 0, as the show would make them.
    struct Seen final : common::RegisterObserver {
        std::vector<std::uint64_t> retraces;
        std::vector<std::uint64_t> begun;
        void onRegisterWrite(const common::RegisterWrite& write) override {
            if (retraces.empty() || retraces.back() != write.retrace) retraces.push_back(write.retrace);
        }
        void onRetrace(std::uint64_t retrace) override { begun.push_back(retrace); }
    } seen;
    ModuleBuilder m;
    m.speed(2).instrument(1, instrumentWithBase(0x10)).pattern(0, {{0, {noteOn(0, 4, 9, 1)}}, {1, {effect(0, 0xC, 63)}}});
    const Bytes image = m.build();
    play::PlayMachine machine;
    machine.attach(seen);
    std::vector<std::uint64_t> lineTicks;
    ASSERT_TRUE(play::playTune(asModule(image), 3, machine, [&](std::uint64_t tick, const music::TickReport& report) {
        if (report.linePlayed) lineTicks.push_back(tick);
    }));
    EXPECT_EQ(seen.retraces, (std::vector<std::uint64_t>{0, 2, 6}));
    EXPECT_EQ(seen.begun, (std::vector<std::uint64_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(lineTicks, (std::vector<std::uint64_t>{1, 3}));
}

TEST(PlayFacts, DescribeTheModule) {
    ModuleBuilder m;
    m.speed(4).description("D").instrument(2, instrumentWithBase(1)).instrument(9, instrumentWithBase(2));
    m.orders({1, 0x80, 3, 1});
    m.pattern(1, {{0, {noteOn(0, 4, 1, 2, 0xA, 3), noteOn(1, 4, 1, 5)}}, {5, {raw(12, 0x41, 0x7D, 1), noteOn(2, 4, 2, 7, 0x3, 1)}}});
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

TEST(RetracePlay, LogsEveryWriteByTick) {
    TempDir dir;
    ModuleBuilder m;
    m.speed(2).instrument(1, instrumentWithBase(0x10)).pattern(0, {{0, {noteOn(0, 4, 9, 1)}}, {1, {effect(0, 0xC, 63)}}});
    const std::string module = dir.file("tune.rad", m.build());
    const std::string log = dir.path("writes.log");
    const Outcome run = runPlay(module + " --ticks 3 --opl-log " + log);
    ASSERT_EQ(run.status, 0) << run.err;
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(),
              "0 01 20\n0 08 00\n0 BD 00\n"
              "1 B0 00\n1 20 11\n1 23 10\n1 40 13\n1 43 12\n1 60 15\n1 63 14\n1 80 17\n1 83 16\n1 E0 1A\n1 E3 19\n"
              "1 C0 18\n1 A0 41\n1 B0 32\n"
              "3 43 00\n");
    EXPECT_EQ(dir.entries(), 2u) << "no temporary left behind";
}

TEST(RetracePlay, ReportsBadInputInOneLine) {
    TempDir dir;
    Bytes refused = variedModule().build();
    refused[16] = 0x21;
    struct Case {
        std::string arguments;
        int status;
        std::string errorPart;
    };
    const Case cases[] = {
        {dir.path("missing.rad"), 1, "missing.rad: no such file"},
        {dir.file("empty.rad", {}), 1, "empty.rad: empty file"},
        {dir.file("big.rad", Bytes(65537, 0)), 1, "big.rad: larger than 65536 bytes"},
        {dir.file("refused.rad", refused), 1, "refused.rad: refused: not a RAD version 1 module"},
        {dir.path(""), 1, "cannot read"},
        {dir.file("ok.rad", variedModule().build()) + " --opl-log " + dir.path("no/such/dir.log"), 1, "dir.log"},
        {"--ticks", 2, "needs a value"},
    };
    for (const Case& c : cases) {
        const Outcome run = runPlay(c.arguments);
        EXPECT_EQ(run.status, c.status) << c.arguments;
        EXPECT_NE(run.err.find(c.errorPart), std::string::npos) << c.arguments << ": " << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << c.arguments;
    }
}

TEST(RetracePlay, InfoOfARefusedModuleSaysSo) {
    TempDir dir;
    const Outcome run = runPlay(dir.file("short.rad", Bytes{'R', 'A', 'D', ' ', 0}) + " --info");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "accepted: no\n");
    EXPECT_NE(run.err.find("truncated header"), std::string::npos) << run.err;
}

TEST(RetracePlay, PlaysUntilTheWrapByDefault) {
    TempDir dir;
    ModuleBuilder m;
    m.speed(3).orders({0, 0});
    const Outcome run = runPlay(dir.file("tune.rad", m.build()));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("played 384 ticks"), std::string::npos) << run.out;
}

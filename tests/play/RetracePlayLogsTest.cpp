// retrace-play on register logs: our own VGMs of every tune coming back as the tunes, files
// written by other programs and by hand, the outputs, and the one-line refusals.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <iterator>
#include <sstream>

#include "play/logs/DroReader.hpp"
#include "play/logs/ImfReader.hpp"

#include "PlayTestSupport.hpp"
#include "VgmFiles.hpp"
#include "audio/Timeline.hpp"
#include "play/logs/VgmReader.hpp"

using playtest::FileBytes;
using playtest::Outcome;
using playtest::runPlay;
using playtest::TempDir;

namespace {

const std::string fixtures = LOG_FIXTURES;

FileBytes bytesOf(const std::string& text) { return FileBytes(text.begin(), text.end()); }

// The mono 16-bit samples of a WAV file that retrace-play wrote (a 44-byte header).
std::vector<std::int16_t> samplesOf(const std::string& wav) {
    std::vector<std::int16_t> samples((wav.size() - 44) / 2);
    std::memcpy(samples.data(), wav.data() + 44, samples.size() * 2);
    return samples;
}

// The level of each 10 ms of sound in dB, windows of silence in both left out; the largest
// difference between the two, `offset` samples of `a` skipped.
struct LevelComparison {
    std::vector<double> differences;   // in dB, sorted
    double overall = 0;                // of the whole

    double largest() const { return differences.back(); }
    double median() const { return differences[differences.size() / 2]; }
    double tenthLargest() const { return differences[differences.size() * 9 / 10]; }   // the 90th percentile
};
LevelComparison compareLevels(const std::vector<std::int16_t>& a, const std::vector<std::int16_t>& b,
                              std::size_t offset, std::uint32_t rateHz) {
    LevelComparison result;
    const std::size_t window = rateHz / 100;
    double totalA = 0, totalB = 0;
    for (std::size_t at = 0; offset + at + window <= a.size() && at + window <= b.size(); at += window) {
        double energyA = 0, energyB = 0;
        for (std::size_t i = 0; i < window; ++i) {
            energyA += static_cast<double>(a[offset + at + i]) * a[offset + at + i];
            energyB += static_cast<double>(b[at + i]) * b[at + i];
        }
        totalA += energyA, totalB += energyB;
        if (energyA < window && energyB < window) continue;   // both below one step
        result.differences.push_back(std::abs(10 * std::log10((energyA + 1) / (energyB + 1))));
    }
    std::sort(result.differences.begin(), result.differences.end());
    result.overall = std::abs(10 * std::log10((totalA + 1) / (totalB + 1)));
    return result;
}

FileBytes slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return FileBytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}   // namespace

TEST(RetracePlayLogs, OurOwnVgmOfEveryTunePlaysBackSampleForSample) {
    TempDir dir;
    for (int tune = 0; tune < 9; ++tune) {
        const std::string k = std::to_string(tune);
        ASSERT_EQ(
            runPlay("--builtin " + k + " --rate 49716 --wav " + dir.path("tune.wav") + " --vgm " + dir.path("tune.vgm"))
                .status,
            0);
        const Outcome run = runPlay(dir.path("tune.vgm") + " --rate 49716 --wav " + dir.path("log.wav") + " --vgm " +
                                    dir.path("again.vgm"));
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(dir.read("log.wav") == dir.read("tune.wav")) << "tune " << k << ": the chip's samples differ";
        EXPECT_TRUE(dir.read("again.vgm") == dir.read("tune.vgm"))
            << "tune " << k << ": the VGM changed on its way round";
    }
}

TEST(RetracePlayLogs, InfoLoopsAndTheTagCarriedOn) {
    TempDir dir;
    ASSERT_EQ(runPlay("--builtin 2 --ticks 70 --vgm " + dir.path("tune.vgm")).status, 0);
    std::string vgm = dir.read("tune.vgm");
    // The whole log loops: the loop begins with the data at 80h and is as long as the log.
    std::uint32_t total = 0;
    std::memcpy(&total, vgm.data() + 0x18, 4);
    const std::uint32_t loopOffset = 0x80 - 0x1C;
    std::memcpy(vgm.data() + 0x1C, &loopOffset, 4);
    std::memcpy(vgm.data() + 0x20, &total, 4);
    const std::string looped = dir.file("looped.vgm", bytesOf(vgm));

    Outcome run = runPlay(looped + " --info --loops 3 --vgm " + dir.path("out.vgm"));
    ASSERT_EQ(run.status, 0) << run.err;
    const double seconds = total / 44100.0;
    char length[64];
    std::snprintf(length, sizeof length, "length_seconds: %.3f\n", 3 * seconds);
    EXPECT_NE(run.out.find("format: VGM 1.51\nchip: YM3812\nclock_hz: 3579545\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("title: Lantern Light"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("game: Retrace\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("loop: from 0.000 s"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(length), std::string::npos) << run.out;
    // Two writes two chip samples apart may fall one VGM sample apart, which is less than two
    // chip samples: the later is moved back to its place.
    EXPECT_NE(run.out.find("largest_move_samples: 1\n"), std::string::npos) << run.out;

    // The VGM written from it is the loop three times over, its tag the log's.
    const std::string out = dir.read("out.vgm");
    logs::RegisterLog again;
    ASSERT_FALSE(logs::readVgm(bytesOf(out), again));
    EXPECT_EQ(again.endTime, 3ull * total);
    EXPECT_EQ(again.tag.game, "Retrace");
    EXPECT_EQ(again.tag.title.rfind("Lantern Light", 0), 0u) << again.tag.title;
}

TEST(RetracePlayLogs, DosBoxsCaptureOfTheShowPlaysAsTheRecordersWav) {
    TempDir dir;
    const std::string capture = fixtures + "/retrace-keys.dro";
    // The show's side as retrace-record wrote it when the capture was made (its register log and its
    // VGM, which plays back sample for sample as the show sounded), so that the comparison holds
    // whatever the tunes become.
    Outcome run = runPlay(fixtures + "/retrace-keys-recorder.vgm --rate 49716 --wav " + dir.path("show.wav"));
    ASSERT_EQ(run.status, 0) << run.err;
    run = runPlay(capture + " --rate 49716 --wav " + dir.path("capture.wav") + " --info");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("hardware: OPL3 (its first bank played as one OPL2)\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("second_bank_writes: 103 in the opening register dump, left out\n"), std::string::npos);

    // The capture begins with the show's first key-on, in DOSBox's time; in the recorder's it
    // falls where the write clock put that write.
    std::ifstream log(fixtures + "/retrace-keys.log");
    std::uint64_t retrace = 0, index = 0, previous = ~0ull;
    unsigned reg = 0, value = 0;
    while (log >> std::dec >> retrace >> std::hex >> reg >> value) {
        index = retrace == previous ? index + 1 : 0;
        previous = retrace;
        if (reg >= 0xB0 && reg <= 0xB8 && (value & 0x20) != 0) break;
    }
    logs::RegisterLog dro;
    ASSERT_FALSE(logs::readDro(slurp(capture), dro));
    const std::uint64_t keyOnInShow = audio::chipSampleAtRetrace(retrace) + audio::samplesPerWrite * index;
    // Every write before it has the stamp 0: they follow each other two samples apart.
    std::size_t first = 0;
    while (first < dro.writes.size() &&
           !(dro.writes[first].reg >= 0xB0 && dro.writes[first].reg <= 0xB8 && (dro.writes[first].value & 0x20) != 0)) {
        ASSERT_EQ(dro.writes[first++].time, 0u);
    }
    const std::uint64_t keyOnInCapture = audio::samplesPerWrite * first;
    ASSERT_GT(keyOnInShow, keyOnInCapture);
    const LevelComparison levels = compareLevels(samplesOf(dir.read("show.wav")), samplesOf(dir.read("capture.wav")),
                                                 keyOnInShow - keyOnInCapture, 49716);
    // The capture's stamps are whole milliseconds, from a start of its own within one, and the
    // chip's free-running counters (envelope clock, vibrato and tremolo) have not run as long as
    // the show's: note starts move by up to a millisecond, so single 10 ms windows differ by up
    // to some 2.3 dB (half a dB in the median), while the whole stays within 0.1 dB. A delay
    // misread would move whole ticks.
    ASSERT_GT(levels.differences.size(), 200u);
    EXPECT_LT(levels.overall, 0.1);
    EXPECT_LT(levels.median(), 1.0);
    EXPECT_LT(levels.tenthLargest(), 2.0);
    EXPECT_LT(levels.largest(), 3.0);

    // The same capture made a VGM by vgmtools' dro2vgm: the same sound, within 0.1 dB each 10 ms.
    run = runPlay(fixtures + "/retrace-keys-dro2vgm.vgm --rate 49716 --wav " + dir.path("vgm.wav"));
    ASSERT_EQ(run.status, 0) << run.err;
    const LevelComparison converted =
        compareLevels(samplesOf(dir.read("capture.wav")), samplesOf(dir.read("vgm.wav")), 0, 49716);
    EXPECT_LT(converted.largest(), 0.1);
}

TEST(RetracePlayLogs, TheHeadersClockSetsPitchNotLength) {
    // A sine on channel 0 (the modulator silent, the carrier alone), F-number 580 in block 4,
    // held 44000 of the second's VGM samples: 439.98 Hz at the AdLib's clock, in proportion at another.
    const logtest::Bytes note = {0x5A, 0x01, 0x20, 0x5A, 0x20, 0x01, 0x5A, 0x23, 0x01, 0x5A, 0x40, 0x3F,
                                 0x5A, 0x43, 0x00, 0x5A, 0x60, 0xF0, 0x5A, 0x63, 0xF0, 0x5A, 0x80, 0x00,
                                 0x5A, 0x83, 0x00, 0x5A, 0xC0, 0x01, 0x5A, 0xA0, 0x44, 0x5A, 0xB0, 0x32,
                                 0x61, 0xE0, 0xAB, 0x5A, 0xB0, 0x12, 0x61, 0x64, 0x00, 0x66};
    TempDir dir;
    for (const std::uint32_t clock : {3'579'545u, 4'000'000u, 3'000'000u}) {
        const std::string name = "sine-" + std::to_string(clock) + ".vgm";
        const Outcome run = runPlay(dir.file(name, logtest::vgm(note, 0x151, clock)) + " --info --wav " +
                                    dir.path("sine.wav") + " --vgm " + dir.path("again.vgm"));
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find("clock_hz: " + std::to_string(clock) + "\n"), std::string::npos) << run.out;
        const std::vector<std::int16_t> samples = samplesOf(dir.read("sine.wav"));
        EXPECT_NEAR(static_cast<double>(samples.size()), 48000, 1) << clock;   // a second, whatever the clock
        // Rising zero crossings over the middle half second.
        int crossings = 0;
        for (std::size_t i = 12000; i < 36000; ++i) crossings += samples[i - 1] < 0 && samples[i] >= 0;
        const double expected = 580 * 16 * (clock / 72.0) / (1 << 20) / 2;   // in half a second
        EXPECT_NEAR(crossings, expected, 1.5) << clock;
        // The VGM written from it keeps the clock.
        logs::RegisterLog again;
        ASSERT_FALSE(logs::readVgm(bytesOf(dir.read("again.vgm")), again));
        EXPECT_EQ(again.chipClockHz, clock);
        EXPECT_EQ(again.endTime, 44100u);
    }
}

TEST(RetracePlayLogs, EveryOutputWorksForALog) {
    TempDir dir;
    const std::string log = fixtures + "/four-notes.imf";
    Outcome run = runPlay(log + " --seconds 1 --wav " + dir.path("a.wav") + " --stems " + dir.path("stems") +
                          " --roll " + dir.path("roll.png") + " --opl-log " + dir.path("writes.log") + " --fade 0.5");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(dir.read("a.wav").size(), 44u + 2 * 48000) << "one second at 48 kHz";
    EXPECT_EQ(dir.read("stems/channel-1.wav").size(), 44u + 2 * 48000);
    EXPECT_EQ(dir.read("roll.png").substr(1, 3), "PNG");
    // Ticks of the show's clock: the writes at 0, then the notes every 168 ticks of 560 Hz.
    const std::string writes = dir.read("writes.log");
    EXPECT_EQ(writes.substr(0, 16), "0 00 00\n0 01 20\n");
    EXPECT_NE(writes.find("\n8 B0 11\n"), std::string::npos) << writes;   // 140 / 560 s = 8.76 ticks
    // FLAC and Opus as a module's, tagged from the log: the FLAC decodes to the WAV's samples.
    run = runPlay(log + " --fade 0.5 --flac " + dir.path("a.flac") + " --opus " + dir.path("a.opus"));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(dir.read("a.opus").substr(0, 4), "OggS");
    ASSERT_EQ(runPlay(log + " --fade 0.5 --wav " + dir.path("whole.wav")).status, 0);
    ASSERT_EQ(std::system(("flac -d -f -s -o " + dir.path("decoded.wav") + " " + dir.path("a.flac")).c_str()), 0);
    EXPECT_TRUE(samplesOf(dir.read("decoded.wav")) == samplesOf(dir.read("whole.wav")));
    EXPECT_NE(dir.read("a.flac").find("TITLE=Four notes"), std::string::npos);
    // --ticks counts the show's ticks: 35 of them are 70 retraces.
    ASSERT_EQ(runPlay(log + " --ticks 35 --rate 49716 --wav " + dir.path("b.wav")).status, 0);
    EXPECT_EQ(dir.read("b.wav").size(), 44u + 2 * audio::chipSampleAtRetrace(70));
}

TEST(RetracePlayLogs, AHandMadeImfAtEitherRate) {
    TempDir dir;
    const std::string log = fixtures + "/four-notes.imf";
    Outcome run = runPlay(log + " --info");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("format: IMF type 1\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("imf_rate_hz: 560 (the file does not say; --imf-rate 700 for the other)\n"),
              std::string::npos);
    EXPECT_NE(run.out.find("title: Four notes\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("length_seconds: 1.200\n"), std::string::npos) << run.out;   // 4 * 168 / 560
    run = runPlay(log + " --info --imf-rate 700");
    EXPECT_NE(run.out.find("imf_rate_hz: 700 (as --imf-rate says)\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("length_seconds: 0.960\n"), std::string::npos) << run.out;
    // Written by another program (vgmtools' imf2vgm) from the same file, which takes the rate as
    // the timer's 1193182 Hz / 2128: the same writes, at times 0.13 % shorter.
    logs::RegisterLog imf, vgm;
    ASSERT_FALSE(logs::readImf(slurp(log), 560, imf));
    ASSERT_FALSE(logs::readVgm(slurp(fixtures + "/four-notes-imf2vgm.vgm"), vgm));
    std::vector<std::pair<int, int>> imfWrites, vgmWrites;
    for (const auto& write : imf.writes) imfWrites.push_back({write.reg, write.value});
    // imf2vgm opens with a write of its own, 01h = 20h.
    ASSERT_GT(vgm.writes.size(), 1u);
    for (std::size_t i = 1; i < vgm.writes.size(); ++i) vgmWrites.push_back({vgm.writes[i].reg, vgm.writes[i].value});
    EXPECT_EQ(vgmWrites, imfWrites);
    const double imfSeconds = static_cast<double>(imf.endTime) / 560,
                 vgmSeconds = static_cast<double>(vgm.endTime) / 44100;
    EXPECT_NEAR(vgmSeconds / imfSeconds, 560.0 / (1193182.0 / 2128), 1e-4);
    run = runPlay(fixtures + "/four-notes-imf2vgm.vgm --wav " + dir.path("vgm.wav"));
    EXPECT_EQ(run.status, 0) << run.err;
}

// Every name --info prints, for a module and for each kind of log, is one that --help lists.
TEST(RetracePlayLogs, HelpListsEveryInfoName) {
    const std::string help = runPlay("--help").out;
    const auto listed = [&help](const std::string& name) {
        const auto inName = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
        for (auto at = help.find(name); at != std::string::npos; at = help.find(name, at + 1)) {
            const auto end = at + name.size();
            if ((at == 0 || !inName(help[at - 1])) && (end == help.size() || !inName(help[end]))) return true;
        }
        return false;
    };
    for (const std::string& source : {std::string("--builtin 2"), fixtures + "/retrace-keys.dro",
                                      fixtures + "/retrace-keys-recorder.vgm", fixtures + "/four-notes.imf"}) {
        const Outcome run = runPlay(source + " --info");
        ASSERT_EQ(run.status, 0) << source << ": " << run.err;
        std::istringstream lines(run.out);
        for (std::string line; std::getline(lines, line);) {
            const std::string name = line.substr(0, line.find(':'));
            EXPECT_TRUE(listed(name)) << source << " prints '" << name << "', which --help does not list";
        }
    }
}

TEST(RetracePlayLogs, BadInputIsOneLineWithTheOffset) {
    TempDir dir;
    FileBytes vgm(0x40, 0);
    std::memcpy(vgm.data(), "Vgm ", 4);
    vgm[8] = 0x51, vgm[9] = 0x01;
    struct Case {
        std::string file;
        std::string error;
    };
    const Case cases[] = {
        {dir.file("short.vgm", FileBytes(vgm.begin(), vgm.begin() + 0x20)),
         "short.vgm: refused: offset 0x20: truncated header"},
        {dir.file("nochip.vgm", vgm), "nochip.vgm: refused: offset 0x34: the data offset 0x40 lies outside the file"},
        {dir.file("broken.vgz", FileBytes{0x1F, 0x8B, 0x08, 0, 0, 0}),
         "broken.vgz: refused: offset 0x0: the gzip stream"},
        {dir.file("short.dro", bytesOf("DBRAWOPL\x02")), "short.dro: refused: offset 0x9: truncated header"},
        {dir.file("cut.imf", FileBytes{0, 0, 0, 0, 0x20}),
         "cut.imf: refused: offset 0x4: the last command is cut short"},
        {dir.file("other.bin", bytesOf("neither")), "other.bin: refused: not a RAD module"},
    };
    for (const Case& c : cases) {
        const Outcome run = runPlay(c.file + " --info --wav " + dir.path("never.wav"));
        EXPECT_EQ(run.status, 1) << c.file;
        EXPECT_EQ(run.out, "accepted: no\n") << c.file;
        EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path("never.wav")));
}

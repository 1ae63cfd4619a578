// The sound outputs of retrace-record and retrace-play, as a user gets them: run the program,
// read the files back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "CommandOutput.hpp"
#include "audio/SoundFiles.hpp"
#include "audio/Timeline.hpp"
#include "audio/VgmWriter.hpp"

namespace {

using namespace audio;

// Gives back the raw status of std::system, which on POSIX holds the exit code in its second byte:
// a program that exits with 2 returns 512 here. A caller may compare with 0 directly, but must
// shift right by 8 to see a particular code.
int run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

std::string output(const std::string& command) { return audiotest::commandOutput(command); }

// A file that cannot be opened reads as an empty vector rather than an error, so tests check the
// size before they look at fixed offsets.
std::vector<std::uint8_t> slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Little-endian. The top byte is widened to unsigned before its shift, because a promoted int
// shifted by 24 could run into the sign bit. The caller must make sure that at + 3 lies inside the
// vector.
std::uint32_t read32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

std::vector<std::int16_t> wavSamples(const std::filesystem::path& path) {
    const std::vector<std::uint8_t> bytes = slurp(path);
    std::vector<std::int16_t> samples;
    // Samples are taken to start right after a 44-byte header. A shorter file gives no samples,
    // and an odd last byte is dropped.
    for (std::size_t i = 44; i + 1 < bytes.size(); i += 2)
        samples.push_back(static_cast<std::int16_t>(bytes[i] | bytes[i + 1] << 8));
    return samples;
}

// Looks at [from, to), cut off at the end of the samples; an empty range gives 0. Widening to int
// first lets -32768 count as 32768.
int peak(const std::vector<std::int16_t>& samples, std::size_t from, std::size_t to) {
    int largest = 0;
    for (std::size_t i = from; i < to && i < samples.size(); ++i)
        largest = std::max(largest, std::abs(int{samples[i]}));
    return largest;
}

// Each test gets a directory named after its process id, so test processes running side by side do
// not overwrite each other's files. It is removed even when an ASSERT ends the test early.
class ProgramSound : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / ("retrace-program-sound-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string path(const char* name) const { return (dir_ / name).string(); }
    std::filesystem::path dir_;
};

TEST_F(ProgramSound, WavAndVgmLastAsLongAsTheRun) {
    const std::uint64_t frames = 700;
    for (const std::uint32_t rate : {48'000u, 49'716u, 44'100u}) {
        const std::string wav = path("run.wav"), vgm = path("run.vgm");
        ASSERT_EQ(run(std::string(RETRACE_RECORD) + " --frames " + std::to_string(frames) + " --rate " +
                      std::to_string(rate) + " --wav " + wav + " --vgm " + vgm),
                  0);
        const std::vector<std::uint8_t> bytes = slurp(wav);
        ASSERT_GE(bytes.size(), 44u);
        EXPECT_EQ(read32(bytes, 24), rate);
        // Offset 40 holds the data size in bytes. Halving it counts 16-bit samples, one per
        // instant since the sound is mono.
        EXPECT_EQ(read32(bytes, 40) / 2, samplesAtRate(chipSampleAtRetrace(frames), rate));
        const std::vector<std::uint8_t> log = slurp(vgm);
        ASSERT_GE(log.size(), 0x80u);
        // The log's length does not depend on --rate: the expected count comes from the chip
        // sample alone.
        EXPECT_EQ(read32(log, 0x18), vgmSampleAt(chipSampleAtRetrace(frames)));
        // The shell prints nothing when soxi is not installed, and this second opinion on the
        // length is then skipped.
        if (!output("command -v soxi").empty()) {
            EXPECT_EQ(output("soxi -s " + wav),
                      std::to_string(samplesAtRate(chipSampleAtRetrace(frames), rate)) + "\n");
        }
    }
}

TEST_F(ProgramSound, BadSoundOptionsAreRefusedBeforeTheRun) {
    const std::string record = RETRACE_RECORD, play = RETRACE_PLAY, wav = " --wav " + path("a.wav");
    struct Case {
        std::string command;
        int status;
    };
    // Status 2 means the program turned the options down itself, 1 that the file could not be
    // created. For the size limits: a tick is two retraces, about 35 a second, so 3,500,000 ticks
    // last some 100,000 seconds, or 4.4 billion samples at 44,100 a second, past the 4.29 billion
    // that 32 bits can count.
    const Case cases[] = {
        {record + " --frames 10 --rate 12" + wav, 2},
        {record + " --frames 10 --rate 48k" + wav, 2},
        {record + " --frames 10 --rate 44100 --vgm " + path("a.vgm"), 2},   // nothing to take the rate
        {play + " --builtin 0 --fade 2 --vgm " + path("a.vgm"), 2},         // nor the fade
        // Runs whose files' 32-bit fields cannot hold them, refused at once rather than after the work.
        {play + " --builtin 0 --ticks 3500000 --vgm " + path("a.vgm"), 2},   // some 28 hours
        {play + " --builtin 0 --ticks 200000 --rate 384000" + wav, 2},       // 95 minutes at 768 kB a second
        {record + " --frames 7000000 --vgm " + path("a.vgm"), 2},
        {record + " --frames 10" + " --wav " + path("no/such/dir/a.wav"), 1},   // refused by the system
    };
    for (const Case& c : cases) EXPECT_EQ(run(c.command) >> 8, c.status) << c.command;
    // A refused run must leave nothing behind, not even an empty output file.
    EXPECT_TRUE(std::filesystem::is_empty(dir_));
}

TEST_F(ProgramSound, PlayWritesMixStemsLogAndRollOfOneLength) {
    const std::uint64_t ticks = 350;
    ASSERT_EQ(
        run(std::string(RETRACE_PLAY) + " --builtin 0 --ticks " + std::to_string(ticks) + " --wav " + path("mix.wav") +
            " --stems " + path("stems") + " --vgm " + path("tune.vgm") + " --roll " + path("roll.png")),
        0);
    // Tick k sounds at retrace 2k; the sound lasts until tick 351 would come.
    const std::uint64_t end = chipSampleAtRetrace(2 * (ticks + 1));
    const std::vector<std::int16_t> mix = wavSamples(path("mix.wav"));
    // No --rate was passed, so this also pins the default of 48,000.
    EXPECT_EQ(mix.size(), samplesAtRate(end, 48'000));
    EXPECT_GT(peak(mix, 0, mix.size()), 2000);
    int soundingStems = 0;
    for (int channel = 0; channel < 9; ++channel) {
        const std::vector<std::int16_t> stem = wavSamples(stemPath(path("stems"), channel));
        EXPECT_EQ(stem.size(), mix.size()) << channel;
        // Adds 1 for a stem that rises above 500. Silent channels must still have a file of full
        // length, but only three need to sound.
        soundingStems += peak(stem, 0, stem.size()) > 500;
    }
    EXPECT_GE(soundingStems, 3);
    const std::vector<std::uint8_t> log = slurp(path("tune.vgm"));
    ASSERT_GE(log.size(), 0x80u);
    EXPECT_EQ(read32(log, 0x18), vgmSampleAt(end));
    // The tag's first string is the module's title, from the first line of its description.
    const std::size_t gd3 = 0x14 + read32(log, 0x14);
    // The field at 0x14 counts from its own position, hence the addition above. The tag opens with
    // 12 bytes of magic, version and length, then come UTF-16 strings, each ended by a zero pair.
    // Keeping only the low byte is enough to tell that the title is not empty.
    std::string title;
    for (std::size_t i = gd3 + 12; i + 1 < log.size() && (log[i] | log[i + 1]) != 0; i += 2)
        title += static_cast<char>(log[i]);
    EXPECT_FALSE(title.empty());
    EXPECT_EQ(output("file -b " + path("roll.png")).substr(0, 9), "PNG image");
}

TEST_F(ProgramSound, PlayLoopsAndFades) {
    // The rate is fixed for both runs so that the sizes and offsets below can be worked out in
    // seconds of 49,716 samples.
    ASSERT_EQ(run(std::string(RETRACE_PLAY) + " --builtin 0 --rate 49716 --wav " + path("once.wav")), 0);
    ASSERT_EQ(
        run(std::string(RETRACE_PLAY) + " --builtin 0 --rate 49716 --loops 2 --fade 3 --wav " + path("twice.wav")), 0);
    const std::vector<std::int16_t> once = wavSamples(path("once.wav")), twice = wavSamples(path("twice.wav"));
    ASSERT_GT(once.size(), 49'716u * 10);
    // The second pass starts where the first wrapped: twice as long, less at most a start.
    EXPECT_GT(twice.size(), once.size() * 19 / 10);
    EXPECT_LE(twice.size(), once.size() * 2);
    // Up to the fade the two agree sample for sample; the fade ends in silence.
    const std::size_t fadeStart = twice.size() - 3 * 49'716;
    // With a tune of over 10 seconds, two passes reach past 19 and the fade starts after 16, so
    // the whole first pass is compared.
    EXPECT_TRUE(std::equal(once.begin(), once.begin() + static_cast<std::ptrdiff_t>(std::min(once.size(), fadeStart)),
                           twice.begin()));
    // The half second before the fade sets the reference level, so the limits below follow the
    // tune's own loudness.
    const int before = peak(twice, fadeStart - 49'716 / 2, fadeStart);
    EXPECT_LT(peak(twice, twice.size() - 49'716 / 2, twice.size()), before / 3);
    EXPECT_LE(peak(twice, twice.size() - 200, twice.size()), before / 100);
    EXPECT_EQ(twice.back(), 0);
    EXPECT_EQ(run(std::string(RETRACE_PLAY) + " --builtin 0 --fade x --wav " + path("bad.wav")) >> 8, 2);
    EXPECT_EQ(run(std::string(RETRACE_PLAY) + " --builtin 0 --loops 0 --wav " + path("bad.wav")) >> 8, 2);
}

}   // namespace

// The recorder's sound outputs, as a user gets them: run the program, read the files back.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "audio/Timeline.hpp"
#include "audio/VgmWriter.hpp"

namespace {

using namespace audio;

// Returns what std::system gives, which on POSIX is a wait status and not an exit code. Zero still
// means success, but an exit code has to be taken from the bits above the lowest eight: exit code
// 2 arrives as 512, and 512 >> 8 is 2.
int run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

// Gathers standard output in pieces of up to 255 characters and keeps the final newline, so an
// expected value needs one too. A command that prints nothing and a pipe that could not be opened
// both give an empty string.
std::string output(const std::string& command) {
    std::string out;
    if (std::FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
        pclose(pipe);
    }
    return out;
}

std::vector<std::uint8_t> slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Least significant byte first, as WAV and VGM headers store numbers. There is no bounds check, so
// callers assert the size first. The top byte is made unsigned before the shift because 0x80 << 24
// does not fit an int.
std::uint32_t read32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

class RecorderSound : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's
        // folder.
        dir_ = std::filesystem::temp_directory_path() / ("retrace-recorder-sound-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string path(const char* name) const { return (dir_ / name).string(); }
    std::filesystem::path dir_;
};

TEST_F(RecorderSound, WavAndVgmLastAsLongAsTheRun) {
    const std::uint64_t frames = 700;
    for (const std::uint32_t rate : {48'000u, 49'716u, 44'100u}) {
        const std::string wav = path("run.wav"), vgm = path("run.vgm");
        ASSERT_EQ(run(std::string(RETRACE_RECORD) + " --frames " + std::to_string(frames) + " --rate " +
                      std::to_string(rate) + " --wav " + wav + " --vgm " + vgm),
                  0);
        const std::vector<std::uint8_t> bytes = slurp(wav);
        ASSERT_GE(bytes.size(), 44u);
        EXPECT_EQ(read32(bytes, 24), rate);
        // Offset 40 of a plain 44-byte WAV header holds the data size in bytes; two bytes a sample
        // on one channel make half of it the sample count.
        EXPECT_EQ(read32(bytes, 40) / 2, samplesAtRate(chipSampleAtRetrace(frames), rate));
        const std::vector<std::uint8_t> log = slurp(vgm);
        ASSERT_GE(log.size(), 0x80u);
        // The VGM header counts its samples at 44100 Hz whatever the WAV's rate, so this
        // expectation does not use `rate`.
        EXPECT_EQ(read32(log, 0x18), vgmSampleAt(chipSampleAtRetrace(frames)));
        // An extra check by an independent reader, skipped where soxi is not installed.
        if (!output("command -v soxi").empty()) {
            EXPECT_EQ(output("soxi -s " + wav), std::to_string(samplesAtRate(chipSampleAtRetrace(frames), rate)) + "\n");
        }
    }
}

TEST_F(RecorderSound, BadSoundOptionsAreRefusedBeforeTheRun) {
    EXPECT_EQ(run(std::string(RETRACE_RECORD) + " --frames 10 --rate 12 --wav " + path("a.wav")) >> 8, 2);
    EXPECT_EQ(run(std::string(RETRACE_RECORD) + " --frames 10 --rate 48k --wav " + path("a.wav")) >> 8, 2);
    EXPECT_EQ(run(std::string(RETRACE_RECORD) + " --frames 10 --wav " + path("no/such/dir/a.wav")) >> 8, 2);
    // Both refused rates named this file, so neither run may have left it behind.
    EXPECT_FALSE(std::filesystem::exists(path("a.wav")));
}

}  // namespace

// The window host's sound against the recorder's: retrace runs under a virtual display with
// SDL's disk audio driver, and its first ten seconds must be the recorder's WAV of the same
// start, resampled (the disk driver keeps its own, inexact clock, which the live path follows).
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "CommandOutput.hpp"
#include "LiveMatch.hpp"

namespace {

#ifdef RETRACE_SANITIZED
constexpr bool sanitizedBuild = true;
#else
constexpr bool sanitizedBuild = false;
#endif

constexpr double rateHz = 48'000;
constexpr double comparedSeconds = 10;

using audiotest::haveTool;

std::vector<float> readPcm(const std::filesystem::path& path, std::size_t skipBytes) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<float> samples;
    for (std::size_t i = skipBytes; i + 1 < bytes.size(); i += 2) {
        samples.push_back(static_cast<std::int16_t>(static_cast<unsigned char>(bytes[i]) |
                                                    static_cast<unsigned char>(bytes[i + 1]) << 8));
    }
    return samples;
}

std::string slurpText(const std::filesystem::path& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::uintmax_t sizeOf(const std::filesystem::path& path) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    return error ? 0 : size;
}

TEST(LiveAudio, TheWindowHostPlaysTheRecordersSound) {
    if (!haveTool("xvfb-run")) GTEST_SKIP() << "no xvfb-run";
    const auto dir = std::filesystem::temp_directory_path() / ("retrace-live-audio-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const struct RemovedAtEnd {
        const std::filesystem::path& path;
        ~RemovedAtEnd() { std::filesystem::remove_all(path); }
    } removed{dir};
    const auto recorded = dir / "record.wav", live = dir / "live.raw", log = dir / "retrace.log", stop = dir / "stop";

    const std::string record = std::string(RETRACE_RECORD) + " --frames 800 --wav " + recorded.string();
    ASSERT_EQ(std::system(record.c_str()), 0);

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        setpgid(0, 0);   // its own group, so that the display server goes with it
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", live.c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        setenv("RETRACE_AUDIO_STATS", "1", 1);
        if (std::freopen(log.c_str(), "w", stderr) == nullptr) _exit(127);
        // Inside the display: the show until the test asks for Esc, so that it ends as a user ends it.
        const std::string script = std::string(RETRACE_WINDOW) + " & show=$!; until [ -e " + stop.string() +
                                   " ] || ! kill -0 $show 2>/dev/null; do sleep 0.05; done; "
                                   "xdotool key Escape; wait $show";
        execlp("xvfb-run", "xvfb-run", "-a", "-s", "-screen 0 1024x768x24", "sh", "-c", script.c_str(),
               static_cast<char*>(nullptr));
        _exit(127);
    }
    setpgid(child, child);
    // Wait until the capture holds the start-up and ten seconds of sound, or the host gave up.
    const auto needed = static_cast<std::uintmax_t>((comparedSeconds + 3) * rateHz * 2);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    int status = 0;
    bool exited = false;
    while (sizeOf(live) < needed && std::chrono::steady_clock::now() < deadline) {
        if (waitpid(child, &status, WNOHANG) == child) {
            exited = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!exited) {
        std::ofstream{stop};
        // The show leaves through its closing sequence; a host that does not is stopped.
        const auto leaveBy = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (waitpid(child, &status, WNOHANG) != child) {
            if (std::chrono::steady_clock::now() > leaveBy) {
                kill(-child, SIGTERM);
                waitpid(child, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    ASSERT_GE(sizeOf(live), needed) << slurpText(log);
    // A sanitized build reports a race or a bad access on the window host's standard error. Such
    // a build runs several times slower than the show's pace, so its sound cannot be held to the
    // real-time measures below: there the run is for the sanitizer alone.
    EXPECT_EQ(slurpText(log).find("Sanitizer"), std::string::npos) << slurpText(log);
    if (sanitizedBuild) return;

    const std::vector<float> recording = readPcm(recorded, 44);
    const std::vector<float> capture = readPcm(live, 0);
    const audiotest::LiveMatch match =
        audiotest::matchLive(recording, capture, static_cast<std::size_t>(comparedSeconds * rateHz), rateHz);
    ASSERT_TRUE(match.found) << "the recorder's first sound is not in the live capture";
    std::printf(
        "live against record: start lag %.1f ms, largest rate bend %.2f %%, %d jumps, block SNR median %.1f dB, "
        "nine in ten above %.1f dB, worst %.1f dB\n%s",
        1000 * match.startLagSamples / rateHz, 100 * match.largestRateBend, match.jumps, match.medianSnrDb,
        match.tenthWorstPercentSnrDb, match.worstSnrDb, slurpText(log).c_str());
    // The capture follows the device clock: at most the live path's largest rate bend of 4 %.
    EXPECT_LT(match.largestRateBend, 0.045);
    EXPECT_GE(match.blockSnrDb.size(), 80u);
    // Resampling at a bent rate leaves the rest some 40 dB below the music. A machine busy
    // enough to starve the disk writer's thread may cost a gap now and then (it shows as a jump
    // and a bad block or two); anything more, a wrong note or a wrong place in the tune, fails.
    EXPECT_GT(match.medianSnrDb, 35.0);
    EXPECT_LE(match.jumps, 2);
    EXPECT_GT(match.tenthWorstPercentSnrDb, 15.0) << [&match] {
        std::string blocks;
        for (const double snr : match.blockSnrDb) blocks += std::to_string(static_cast<int>(snr)) + " ";
        return "per block: " + blocks;
    }();
}

}   // namespace

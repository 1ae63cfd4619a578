// One headless run of the show: the machine counts retraces as fast as it can, plays the
// scripted keys, takes the captures at their retraces and feeds the register listeners.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "cli/OutputFile.hpp"
#include "common/HostMachine.hpp"
#include "recorder/Options.hpp"

namespace recorder {

// A --dump file: the visible screen bytes, then each DAC entry as red, green and blue.
constexpr std::size_t dacDumpBytes = std::size_t{platform::dacEntries} * 3;

class RecorderMachine final : public common::HostMachine {
public:
    // Thrown when the show reaches the ten-minute cap without --frames.
    struct CapReached {};

    // Each capture goes to its output, `captureFiles` in the order of options.captures. The
    // sign-off is kept in printed() for the caller to show.
    RecorderMachine(const Options& options, const std::vector<cli::OutputFile*>& captureFiles);

    void waitRetrace() override;

    // Captures that were missed, one line each.
    const std::vector<std::string>& failures() const { return failures_; }
    // Captures whose retrace never came because the show ended first.
    void reportMissedCaptures();

private:
    struct PendingCapture {
        Capture request;
        cli::OutputFile* file;
    };
    void capture(const PendingCapture& pending);
    void playScript(std::uint64_t retrace);

    std::optional<std::uint64_t> frames_;
    std::uint64_t capRetrace_;
    std::multimap<std::uint64_t, platform::Keystroke> keys_;
    std::optional<std::uint64_t> escPortFrom_;
    std::multimap<std::uint64_t, PendingCapture> captures_;
    std::vector<std::string> failures_;
};

// Runs the show with these options; returns the process exit status.
int record(const Options& options);

}   // namespace recorder

// One headless run of the show: the machine counts retraces as fast as it can, plays the
// scripted keys, takes the captures at their retraces and feeds the register listeners.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "common/HostMachine.hpp"
#include "recorder/Options.hpp"

namespace recorder {

class RecorderMachine final : public common::HostMachine {
public:
    // Thrown when the show reaches the ten-minute cap without --frames.
    struct CapReached {};

    explicit RecorderMachine(const Options& options);

    void waitRetrace() override;

    // What went wrong with captures so far, one line each.
    const std::vector<std::string>& failures() const { return failures_; }
    // Captures whose retrace never came because the show ended first.
    void reportMissedCaptures();

private:
    void capture(const Capture& request);
    void playScript(std::uint64_t retrace);

    std::optional<std::uint64_t> frames_;
    std::uint64_t capRetrace_;
    std::multimap<std::uint64_t, platform::Keystroke> keys_;
    std::optional<std::uint64_t> escPortFrom_;
    std::multimap<std::uint64_t, Capture> captures_;
    std::vector<std::string> failures_;
};

// Runs the show with these options; returns the process exit status.
int record(const Options& options);

}  // namespace recorder

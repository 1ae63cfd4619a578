// A register log: one text line per chip write, "N RR VV", N the retraces seen so far (decimal)
// divided by a whole count per unit (2 for a log in player ticks), RR and VV the register and
// value as two hex digits.
#pragma once

#include <cstdint>

#include "cli/OutputFile.hpp"
#include "common/RegisterObserver.hpp"

namespace common {

class OplLog final : public RegisterObserver {
public:
    // The log goes to `file`, which its owner commits once the run has ended.
    explicit OplLog(cli::OutputFile& file, std::uint64_t retracesPerUnit = 1)
        : file_(file), retracesPerUnit_(retracesPerUnit) {}
    void onRegisterWrite(const RegisterWrite& write) override;

private:
    cli::OutputFile& file_;
    std::uint64_t retracesPerUnit_;
};

}   // namespace common

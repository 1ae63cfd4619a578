// A register log: one text line per chip write, "N RR VV", N the retraces seen so far (decimal),
// RR and VV the register and value as two hex digits.
#pragma once

#include "common/OutputFile.hpp"
#include "common/RegisterObserver.hpp"

namespace common {

class OplLog final : public RegisterObserver {
public:
    // The log goes to `file`, which its owner commits once the run has ended.
    explicit OplLog(OutputFile& file) : file_(file) {}
    void onRegisterWrite(const RegisterWrite& write) override;

private:
    OutputFile& file_;
};

}  // namespace common

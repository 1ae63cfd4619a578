/*
 * Turns a parse outcome into printed text and an exit status, which is 2 for a fault on the
 * command line.
 */
#include "cli/CommandLine.hpp"

#include "cli/Version.hpp"

namespace cli {

std::optional<int> answerCommandLine(const char* program, const ParseOutcome& outcome, const std::string& help) {
    switch (outcome.action) {
    // Buffered output may fail only when flushed, so the flush decides between 0 and 1.
    case ParseAction::help: std::fputs(help.c_str(), stdout); return flushStandardOutput(program) ? 0 : 1;
    case ParseAction::version:
        std::printf("%s %s\n", program, programVersion());
        return flushStandardOutput(program) ? 0 : 1;
    case ParseAction::fail: std::fprintf(stderr, "%s: %s (see --help)\n", program, outcome.error.c_str()); return 2;
    case ParseAction::run: break;
    }
    return std::nullopt;
}

}   // namespace cli

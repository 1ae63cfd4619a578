// retrace-record: the show headless, deterministic and as fast as the machine allows.
#include <cstdio>
#include <string_view>
#include <vector>

#include "cli/CommandLine.hpp"
#include "cli/OutputFile.hpp"
#include "recorder/Options.hpp"
#include "recorder/Recording.hpp"

int main(int argc, char** argv) {
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    const recorder::ParseResult parsed = recorder::parseOptions(arguments);
    if (const auto status = cli::answerCommandLine("retrace-record", parsed.outcome, recorder::usageText())) {
        return *status;
    }
    return recorder::record(parsed.options);
}

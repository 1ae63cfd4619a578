// retrace-record: the show headless, deterministic and as fast as the machine allows.
#include <cstdio>
#include <string_view>
#include <vector>

#include "cli/OutputFile.hpp"
#include "cli/Version.hpp"
#include "recorder/Options.hpp"
#include "recorder/Recording.hpp"

int main(int argc, char** argv) {
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    const recorder::ParseResult parsed = recorder::parseOptions(arguments);
    switch (parsed.action) {
    case recorder::Action::help:
        std::fputs(recorder::usageText().c_str(), stdout);
        return cli::flushStandardOutput("retrace-record") ? 0 : 1;
    case recorder::Action::version:
        std::printf("retrace-record %s\n", cli::version);
        return cli::flushStandardOutput("retrace-record") ? 0 : 1;
    case recorder::Action::fail:
        std::fprintf(stderr, "retrace-record: %s (see --help)\n", parsed.error.c_str());
        return 2;
    case recorder::Action::record:
        break;
    }
    return recorder::record(parsed.options);
}

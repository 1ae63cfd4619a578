// retrace-play: one module on the Retrace player, headless, to register logs and the module's facts.
#include <cstdio>
#include <string_view>
#include <vector>

#include "common/Version.hpp"
#include "play/PlayOptions.hpp"
#include "play/PlaySession.hpp"

int main(int argc, char** argv) {
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    const play::ParseResult parsed = play::parsePlayOptions(arguments);
    switch (parsed.action) {
    case play::Action::help:
        std::fputs(play::playUsageText().c_str(), stdout);
        return 0;
    case play::Action::version:
        std::printf("retrace-play %s\n", common::version);
        return 0;
    case play::Action::fail:
        std::fprintf(stderr, "retrace-play: %s (see --help)\n", parsed.error.c_str());
        return 2;
    case play::Action::play:
        break;
    }
    return play::playSession(parsed.options, stdout, stderr);
}

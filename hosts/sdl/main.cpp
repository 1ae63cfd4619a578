// retrace: the show in a window, at the pace of the VGA mode it was made for.
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "audio/LiveAudio.hpp"
#include "common/Version.hpp"
#include "sdl/WindowMachine.hpp"
#include "show/Show.hpp"

namespace {

constexpr const char* usage =
    "Usage: retrace [--help | --version]\n"
    "Shows the Retrace music disk in a window: a menu of nine tunes for the OPL2 FM chip with\n"
    "the logo, a star field, flying sprites and a scroller.\n\n"
    "Keys: Up and Down move the highlight, Enter plays the highlighted tune, Esc leaves.\n"
    "      F11 or Alt+Enter toggles fullscreen. Closing the window leaves as Esc does.\n\n"
    "Without a display, retrace-record runs the same show headless (see retrace-record --help).\n";

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) {
        const std::string_view argument = argv[1];
        if (argc == 2 && (argument == "--help" || argument == "-h")) {
            std::fputs(usage, stdout);
            return 0;
        }
        if (argc == 2 && argument == "--version") {
            std::printf("retrace %s\n", common::version);
            return 0;
        }
        const char* unexpected = argc == 2 ? argv[1] : argv[2];
        std::fprintf(stderr, "retrace: unexpected argument '%s' (retrace takes only --help or --version)\n",
                     unexpected);
        return 2;
    }

    std::string error;
    std::unique_ptr<sdl::WindowMachine> machine = sdl::WindowMachine::open(error);
    if (!machine) {
        std::fprintf(stderr, "retrace: cannot open a window (%s); retrace-record runs the show without a display\n",
                     error.c_str());
        return 1;
    }
    std::string audioError;
    const std::unique_ptr<audio::LiveAudio> sound = audio::LiveAudio::open(audioError);
    if (sound) {
        machine->attach(*sound);
    } else {
        std::fprintf(stderr, "retrace: no sound device (%s); the show runs silent\n", audioError.c_str());
    }
    auto core = std::make_unique<show::Core>();
    try {
        show::runShow(*core, *machine);
    } catch (const common::HostMachine::Stop&) {
        std::fprintf(stderr, "retrace: the show did not end when the window was closed; stopped\n");
        return 1;
    }
    machine->endRun();
    return 0;
}

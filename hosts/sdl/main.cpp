// retrace: the show in a window, at the pace of the VGA mode it was made for.
#include <dlfcn.h>

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "audio/LiveAudio.hpp"
#include "cli/CommandLine.hpp"
#include "cli/OptionTable.hpp"
#include "cli/OutputFile.hpp"
#include "data/BuiltInData.hpp"
#include "sdl/WindowMachine.hpp"
#include "show/Show.hpp"

namespace {

std::string usageText() {
    return "Usage: retrace [--help | --version]\n"
           "Shows the Retrace music disk in a window: a menu of " +
           cli::countText(data::menuEntryCount) +
           " tunes for the OPL2 FM chip with\n"
           "the logo, a star field, flying sprites and a scroller.\n\n"
           "Keys: Up and Down move the highlight, Enter plays the highlighted tune, Esc leaves.\n"
           "      F11 or Alt+Enter toggles fullscreen. Closing the window leaves as Esc does.\n\n"
           "Without a display, retrace-record runs the same show headless (see retrace-record --help).\n\n"
           "Environment: RETRACE_AUDIO_STATS=1 prints the audio device's figures at the end (rate, buffers,\n"
           "underruns, rate correction, latency) on standard error.\n";
}

// The window takes only --help or --version (after a "--", nothing at all).
cli::ParseOutcome parseArguments(int argc, char** argv) {
    std::vector<std::string_view> arguments(argv + 1, argv + argc);
    const bool optionsEnded = !arguments.empty() && arguments.front() == "--";
    if (optionsEnded) arguments.erase(arguments.begin());
    if (arguments.empty()) return {};
    const std::string_view first = arguments.front();
    const bool known = !optionsEnded && (first == "--help" || first == "-h" || first == "--version");
    if (known && arguments.size() == 1)
        return {first == "--version" ? cli::ParseAction::version : cli::ParseAction::help, {}};
    const std::string unexpected(known ? arguments[1] : first);
    return {cli::ParseAction::fail, "unexpected argument '" + unexpected + "': retrace takes only --help or --version"};
}

// ALSA's library reports every step of a failed device search on standard error, a screenful
// before our one warning when there is no sound card. SDL loads the library itself; loading it
// first here gives the same instance, whose reports then go nowhere.
using AlsaErrorHandler = void (*)(const char* file, int line, const char* function, int error, const char* format, ...);
// The parameter list matches AlsaErrorHandler, variadic tail included, because the library calls
// this function through that pointer type.
void ignoreAlsaReport(const char*, int, const char*, int, const char*, ...) {}

void silenceAlsaLibrary() {
    // The handle is never closed, so the library stays loaded with the handler installed when SDL
    // comes to use it. Where the library is absent there is nothing to silence.
    void* library = ::dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL);
    if (library == nullptr) return;
    using SetHandler = int (*)(AlsaErrorHandler);
    if (auto setHandler = reinterpret_cast<SetHandler>(::dlsym(library, "snd_lib_error_set_handler"))) {
        setHandler(ignoreAlsaReport);
    }
}

}   // namespace

int main(int argc, char** argv) {
    if (const auto status = cli::answerCommandLine("retrace", parseArguments(argc, argv), usageText())) return *status;

    std::string error;
    std::unique_ptr<sdl::WindowMachine> machine = sdl::WindowMachine::open(error);
    if (!machine) {
        std::fprintf(stderr, "retrace: cannot open a window (%s); retrace-record runs the show without a display\n",
                     error.c_str());
        return 1;
    }
    silenceAlsaLibrary();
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
    return cli::flushStandardOutput("retrace") ? 0 : 1;
}

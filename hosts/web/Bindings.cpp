// The web host's entry points for the page's script, and the one call back into it: the wait
// for the next retrace, which suspends the show (through Asyncify) until the page's clock says
// it is time. The core runs unchanged: it blocks in waitRetrace as it does everywhere.
#include <emscripten.h>

#include <array>
#include <memory>
#include <string>

#include "platform/RetraceTiming.hpp"
#include "show/Show.hpp"
#include "web/WebKeys.hpp"
#include "web/WebMachine.hpp"
#include "web/WebMenu.hpp"

namespace {

// Module.retraceFrame(next) returns, or resolves to, how many retraces may pass before it is called again.
EM_ASYNC_JS(std::uint32_t, awaitFrame, (double next), { return await Module.retraceFrame(next); })

struct Session {
    explicit Session(std::uint32_t rateHz)
        : machine([](std::uint64_t next) { return awaitFrame(static_cast<double>(next)); }), sound(rateHz) {
        machine.attach(sound);
    }
    web::WebMachine machine;
    web::SoundQueue sound;
    show::Core core;
    std::array<std::uint8_t, platform::visiblePixels * 4> rgba{};
};

std::unique_ptr<Session> session;
bool running = false;

}   // namespace

extern "C" {

// Runs the show from start-up to its sign-off, with sound at rateHz; returns 0, or 1 if a show
// is already running. The page calls it asynchronously: it returns when the show has ended.
EMSCRIPTEN_KEEPALIVE int retraceRun(std::uint32_t rateHz) {
    if (running) return 1;
    running = true;
    session = std::make_unique<Session>(rateHz);
    show::runShow(session->core, session->machine);
    session->machine.endRun();
    running = false;
    return 0;
}

// A key pressed (the browser's key code) with the modifiers held (each 0 or 1); returns whether it
// is a key of the PC keyboard.
EMSCRIPTEN_KEEPALIVE int retraceKeyDown(const char* domCode, int shift, int control, int alt, int capsLock) {
    const std::optional<std::uint8_t> make = web::makeCodeForDomCode(domCode);
    if (!make) return 0;
    if (running) {
        session->machine.keyboard().press(
            *make, {.shift = shift != 0, .control = control != 0, .alt = alt != 0, .capsLock = capsLock != 0});
    }
    return 1;
}

EMSCRIPTEN_KEEPALIVE int retraceKeyUp(const char* domCode) {
    const std::optional<std::uint8_t> make = web::makeCodeForDomCode(domCode);
    if (!make) return 0;
    if (running) session->machine.keyboard().release(*make);
    return 1;
}

EMSCRIPTEN_KEEPALIVE void retraceReleaseKeys() {
    if (running) session->machine.keyboard().releaseAll();
}

EMSCRIPTEN_KEEPALIVE double retraceRateHz() { return platform::retraceRateHz; }

EMSCRIPTEN_KEEPALIVE double retraceRetraces() { return session ? static_cast<double>(session->machine.retraces()) : 0; }

// Whether the screen is in the text mode the show starts and ends in (as it is before a run).
EMSCRIPTEN_KEEPALIVE int retraceInTextMode() {
    return !session || session->machine.videoMode() == platform::videoModeText;
}

// The screen's size in pixels, and the DAC's in bytes.
EMSCRIPTEN_KEEPALIVE int retraceScreenWidth() { return platform::screenWidth; }
EMSCRIPTEN_KEEPALIVE int retraceScreenHeight() { return platform::screenHeight; }
EMSCRIPTEN_KEEPALIVE int retraceDacBytes() { return static_cast<int>(sizeof(common::Dac)); }

// The screen as the canvas shows it: 320 x 200 RGBA.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* retraceScreenRgba() {
    if (!session) return nullptr;
    web::screenToRgba(session->machine.screen(), session->machine.dac(), session->rgba.data());
    return session->rgba.data();
}

// What the machine holds: the 64000 visible pixel bytes, and the DAC's 768 bytes (red, green, blue).
EMSCRIPTEN_KEEPALIVE const std::uint8_t* retraceFrameBuffer() {
    return session ? session->machine.screen().pixels : nullptr;
}
EMSCRIPTEN_KEEPALIVE const platform::Rgb6* retraceDac() { return session ? session->machine.dac() : nullptr; }
static_assert(sizeof(platform::Rgb6) == 3);

// The sound made since the page last took it: 16-bit samples at the run's rate.
EMSCRIPTEN_KEEPALIVE const std::int16_t* retraceSamples() {
    return session ? session->sound.samples().data() : nullptr;
}
EMSCRIPTEN_KEEPALIVE std::uint32_t retraceSampleCount() {
    return session ? static_cast<std::uint32_t>(session->sound.samples().size()) : 0;
}
EMSCRIPTEN_KEEPALIVE void retraceTakeSamples() {
    if (session) session->sound.samples().clear();
}

// The menu as the show holds it: the highlighted line and the one playing (both 0 before a run).
EMSCRIPTEN_KEEPALIVE int retraceSelection() { return session ? session->core.show.selection : 0; }
EMSCRIPTEN_KEEPALIVE int retracePlayingEntry() { return session ? session->core.show.playingEntry : 0; }

// The menu line under the screen point (x, y), or -1; and a line's title.
EMSCRIPTEN_KEEPALIVE int retraceMenuLineAt(double x, double y) { return web::menuLineAt(x, y); }
EMSCRIPTEN_KEEPALIVE const char* retraceMenuTitle(int k) {
    static std::string title;
    title = web::menuTitle(k);
    return title.c_str();
}

// The browser key codes that are keys of the PC keyboard, separated by spaces.
EMSCRIPTEN_KEEPALIVE const char* retraceKnownCodes() {
    static const std::string codes = web::knownDomCodes();
    return codes.c_str();
}

// What the show printed through DOS: the sign-off, once it has ended.
EMSCRIPTEN_KEEPALIVE const char* retracePrinted() { return session ? session->machine.printed().c_str() : ""; }

}   // extern "C"

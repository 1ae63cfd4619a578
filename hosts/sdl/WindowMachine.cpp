#include "sdl/WindowMachine.hpp"

#include <algorithm>
#include <string_view>
#include <thread>

#include "common/Png.hpp"
#include "common/RetraceClock.hpp"
#include "platform/KeyTable.hpp"
#include "sdl/Canvas.hpp"
#include "sdl/SdlKeys.hpp"

namespace sdl {

namespace {

constexpr int largestStartScale = 4;
constexpr const char* windowTitle = "Retrace";

// Behind by more than this (a stalled machine, a suspended process): start the clock afresh
// rather than race through the missed frames.
constexpr auto largestLag = std::chrono::milliseconds(250);

// The window is closed a second time this long after the first without the show ending: give up.
constexpr std::uint64_t closeGraceRetraces = 140;

// Largest whole multiple of the 4:3 canvas that fits, centred; below 1x, the largest 4:3 area.
SDL_Rect destination(int width, int height) {
    const int scale = std::min(width / canvasWidth, height / canvasHeight);
    SDL_Rect rect{0, 0, canvasWidth * scale, canvasHeight * scale};
    if (scale == 0) {
        rect.w = std::min(width, height * canvasWidth / canvasHeight);
        rect.h = rect.w * canvasHeight / canvasWidth;
    }
    rect.x = (width - rect.w) / 2;
    rect.y = (height - rect.h) / 2;
    return rect;
}

int startScale() {
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return 2;
    const int scale = std::min(usable.w * 9 / 10 / canvasWidth, usable.h * 9 / 10 / canvasHeight);
    return std::clamp(scale, 1, largestStartScale);
}

// SDL falls back to an invisible driver when there is no display; that is no window at all.
bool invisibleDriver() {
    const char* driver = SDL_GetCurrentVideoDriver();
    const bool invisible = driver && (std::string_view(driver) == "offscreen" || std::string_view(driver) == "dummy");
    return invisible && !SDL_getenv("SDL_VIDEODRIVER");
}

}   // namespace

std::unique_ptr<WindowMachine> WindowMachine::open(std::string& error) {
    // Without either variable SDL would try Wayland (which complains) and then settle on an
    // invisible driver; say plainly that there is no display instead.
    if (!SDL_getenv("SDL_VIDEODRIVER")) {
        if (!SDL_getenv("DISPLAY") && !SDL_getenv("WAYLAND_DISPLAY")) {
            error = "no display: DISPLAY and WAYLAND_DISPLAY are not set";
            return nullptr;
        }
        // Only an X display named: an unreachable one is then reported as such.
        if (!SDL_getenv("WAYLAND_DISPLAY")) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    }
    // The window's own pixel buffer, not a texture behind SDL's back: a GL stack without a GPU
    // would spend most of a core drawing one textured rectangle.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    const bool started = SDL_Init(SDL_INIT_VIDEO) == 0;
    if (!started || invisibleDriver()) {
        error = started ? std::string("no display") : std::string(SDL_GetError());
        if (const char* display = SDL_getenv("DISPLAY"); !started && display && !SDL_getenv("WAYLAND_DISPLAY")) {
            error = "no display at DISPLAY=" + std::string(display) + ": " + error;
        }
        SDL_Quit();
        return nullptr;
    }
    const int scale = startScale();
    SDL_Window* window = SDL_CreateWindow(windowTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                          canvasWidth * scale, canvasHeight * scale, SDL_WINDOW_RESIZABLE);
    if (!window || !SDL_GetWindowSurface(window)) {
        error = SDL_GetError();
        if (window) SDL_DestroyWindow(window);
        SDL_Quit();
        return nullptr;
    }
    SDL_SetWindowMinimumSize(window, canvasWidth, canvasHeight);
    return std::unique_ptr<WindowMachine>(new WindowMachine(window));
}

WindowMachine::WindowMachine(SDL_Window* window) : window_(window), origin_(Clock::now()) {}

WindowMachine::~WindowMachine() {
    SDL_DestroyWindow(window_);
    SDL_Quit();
}

void WindowMachine::waitRetrace() {
    present();
    sleepToDeadline();
    pumpEvents();
    advanceRetrace();
    keyboard_.onRetrace();
}

std::uint8_t WindowMachine::readKeyboardPort() {
    // A closed window reads as Esc held down, whatever keys come after.
    return closeRequested_ ? platform::pcKey("esc").make : HostMachine::readKeyboardPort();
}

void WindowMachine::layOut(SDL_Surface* surface) {
    surfaceWidth_ = surface->w;
    surfaceHeight_ = surface->h;
    target_ = destination(surface->w, surface->h);
    // The first target column showing screen column x is the smallest X with X * 320 / w >= x.
    columnStart_.resize(platform::screenWidth + 1);
    for (int x = 0; x <= platform::screenWidth; ++x) {
        columnStart_[x] = (x * target_.w + platform::screenWidth - 1) / platform::screenWidth;
    }
    rowStart_.resize(platform::screenHeight + 1);
    for (int y = 0; y <= platform::screenHeight; ++y) {
        rowStart_[y] = (y * target_.h + platform::screenHeight - 1) / platform::screenHeight;
    }
    shown_.assign(platform::visiblePixels, 0);
    wholeWindowStale_ = true;
}

void WindowMachine::present() {
    SDL_Surface* window = SDL_GetWindowSurface(window_);   // a new one after every resize
    if (!window) return;
    SDL_Surface* surface = drawingSurface(window);
    if (!surface) return;
    const bool everything = wholeWindowStale_;
    if (drawChangedPixels(surface, everything)) showDrawing(window, everything);
}

SDL_Surface* WindowMachine::drawingSurface(SDL_Surface* window) {
    if (window->w != surfaceWidth_ || window->h != surfaceHeight_) {
        layOut(window);
        // A display of other than 32 bits a pixel gets the picture through a surface that has them.
        shadow_.reset(window->format->BytesPerPixel == 4
                          ? nullptr
                          : SDL_CreateRGBSurfaceWithFormat(0, window->w, window->h, 32, SDL_PIXELFORMAT_XRGB8888));
    }
    if (target_.w <= 0 || target_.h <= 0) return nullptr;
    SDL_Surface* surface = shadow_ ? shadow_.get() : window;
    return surface->format->BytesPerPixel == 4 ? surface : nullptr;
}

bool WindowMachine::drawChangedPixels(SDL_Surface* surface, bool everything) {
    std::uint32_t colours[platform::dacEntries];
    for (int i = 0; i < platform::dacEntries; ++i) {
        const platform::Rgb6& colour = dac()[i];
        colours[i] = SDL_MapRGB(surface->format, common::dacTo8Bit(colour.red), common::dacTo8Bit(colour.green),
                                common::dacTo8Bit(colour.blue));
    }
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return false;
    if (everything) SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));

    auto* base = static_cast<std::uint8_t*>(surface->pixels) + target_.y * surface->pitch + target_.x * 4;
    bool changed = everything;
    const std::uint8_t* source = screen().pixels;
    std::uint32_t* shown = shown_.data();
    for (int y = 0; y < platform::screenHeight; ++y) {
        for (int x = 0; x < platform::screenWidth; ++x, ++source, ++shown) {
            const std::uint32_t colour = colours[*source];
            if (colour == *shown && !everything) continue;
            *shown = colour;
            changed = true;
            for (int row = rowStart_[y]; row < rowStart_[y + 1]; ++row) {
                auto* line = reinterpret_cast<std::uint32_t*>(base + row * surface->pitch);
                std::fill(line + columnStart_[x], line + columnStart_[x + 1], colour);
            }
        }
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    return changed;
}

void WindowMachine::showDrawing(SDL_Surface* window, bool everything) {
    if (shadow_) {
        SDL_Rect area = everything ? SDL_Rect{0, 0, window->w, window->h} : target_;
        SDL_BlitSurface(shadow_.get(), &area, window, &area);
    }
    if (everything) {
        SDL_UpdateWindowSurface(window_);
        wholeWindowStale_ = false;
    } else {
        SDL_UpdateWindowSurfaceRects(window_, &target_, 1);
    }
}

void WindowMachine::sleepToDeadline() {
    ++retracesSinceOrigin_;
    const auto deadline =
        origin_ + std::chrono::nanoseconds(common::ticksAtRetrace(retracesSinceOrigin_, 1'000'000'000));
    const auto now = Clock::now();
    if (now > deadline + largestLag) {
        origin_ = now;
        retracesSinceOrigin_ = 0;
        return;
    }
    std::this_thread::sleep_until(deadline);
}

void WindowMachine::pumpEvents() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
        case SDL_QUIT:
            if (closeRequested_ && retraces() - closeRequestedAt_ > closeGraceRetraces) abandoned_ = true;
            if (!closeRequested_) closeRequestedAt_ = retraces();
            closeRequested_ = true;
            break;
        case SDL_WINDOWEVENT:
            // Whatever lay over the window took the black border with it.
            if (event.window.event == SDL_WINDOWEVENT_EXPOSED) wholeWindowStale_ = true;
            break;
        case SDL_KEYDOWN: onKeyDown(event.key); break;
        case SDL_KEYUP: onKeyUp(event.key); break;
        default: break;
        }
    }
    if (abandoned_) throw Stop{};
}

void WindowMachine::onKeyDown(const SDL_KeyboardEvent& key) {
    if (key.repeat) return;   // the host's own repeat; the keyboard makes its typematic itself
    const SDL_Scancode code = key.keysym.scancode;
    const bool enter = code == SDL_SCANCODE_RETURN || code == SDL_SCANCODE_KP_ENTER;
    if (code == SDL_SCANCODE_F11 || (enter && (key.keysym.mod & KMOD_ALT))) {
        toggleFullscreen();
        return;
    }
    const std::optional<std::uint8_t> make = makeCodeFor(code);
    if (!make) return;
    const std::uint16_t mod = key.keysym.mod;
    keyboard_.press(*make, {.shift = (mod & KMOD_SHIFT) != 0,
                            .control = (mod & KMOD_CTRL) != 0,
                            .alt = (mod & KMOD_ALT) != 0,
                            .capsLock = (mod & KMOD_CAPS) != 0});
}

void WindowMachine::onKeyUp(const SDL_KeyboardEvent& key) {
    const std::optional<std::uint8_t> make = makeCodeFor(key.keysym.scancode);
    if (!make || key.keysym.scancode == SDL_SCANCODE_F11) return;
    keyboard_.release(*make);
}

void WindowMachine::toggleFullscreen() {
    const bool fullscreen = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
    SDL_SetWindowFullscreen(window_, fullscreen ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

}   // namespace sdl

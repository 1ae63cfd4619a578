// The show in a desktop window: each retrace presents the screen through the DAC, takes the
// host's key events and sleeps to the next deadline of the 70.086 Hz clock. Single-threaded;
// the clock runs from a fixed origin whether or not the window can be seen.
// The picture is scaled here, by nearest neighbour into the window's own surface, redrawing
// only the pixels whose colour changed: that costs less than handing a texture to a renderer
// that may well be a software rasteriser (as under Xvfb or on a machine without a GPU driver).
#pragma once

#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/HostMachine.hpp"
#include "common/Keyboard.hpp"

namespace sdl {

class WindowMachine final : public common::HostMachine {
public:
    // Opens the window; on failure returns nothing and says why in `error`.
    static std::unique_ptr<WindowMachine> open(std::string& error);
    ~WindowMachine();

    void waitRetrace() override;
    std::uint8_t readKeyboardPort() override;

    // Set once the window was closed twice without the show ending: the show is not listening.
    bool abandoned() const { return abandoned_; }

private:
    using Clock = std::chrono::steady_clock;

    explicit WindowMachine(SDL_Window* window);
    void present();
    void layOut(SDL_Surface* surface);
    // The 32-bit surface the picture is drawn on (the window's own or the shadow), laid out for
    // the window's present size; nothing when there is nowhere to draw.
    SDL_Surface* drawingSurface(SDL_Surface* window);
    // Scales the pixels whose colour changed (all of them when `everything`); false when none did.
    bool drawChangedPixels(SDL_Surface* surface, bool everything);
    // Hands the drawing to the window: the whole window, or only the screen's part of it.
    void showDrawing(SDL_Surface* window, bool everything);
    void sleepToDeadline();
    void pumpEvents();
    void onKeyDown(const SDL_KeyboardEvent& key);
    void onKeyUp(const SDL_KeyboardEvent& key);
    void toggleFullscreen();

    SDL_Window* window_;

    // Where the screen goes in the window: screen column x covers window columns
    // columnStart_[x] .. columnStart_[x + 1] - 1 of the target, and likewise for rows.
    int surfaceWidth_ = 0;
    int surfaceHeight_ = 0;
    SDL_Rect target_{};
    std::vector<int> columnStart_;
    std::vector<int> rowStart_;
    // The colour each screen pixel was last drawn in: only pixels whose colour changed are
    // scaled again, a few thousand a frame rather than the whole window.
    std::vector<std::uint32_t> shown_;
    bool wholeWindowStale_ = true;
    struct FreeSurface {
        void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
    };
    std::unique_ptr<SDL_Surface, FreeSurface> shadow_;   // only for displays of other depths

    Clock::time_point origin_;
    std::uint64_t retracesSinceOrigin_ = 0;

    common::Keyboard keyboard_{*this};

    bool closeRequested_ = false;
    std::uint64_t closeRequestedAt_ = 0;
    bool abandoned_ = false;
};

}   // namespace sdl

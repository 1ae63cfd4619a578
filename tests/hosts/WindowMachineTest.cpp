// The window host's keyboard, on SDL's dummy video driver: key events pushed into SDL's queue
// come out as BIOS keystrokes and data-port bytes at the next retrace.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "sdl/WindowMachine.hpp"

namespace {

class WindowKeys : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("SDL_VIDEODRIVER", "dummy", 1);
        std::string error;
        machine = sdl::WindowMachine::open(error);
        ASSERT_TRUE(machine) << error;
    }

    static void push(Uint32 type, SDL_Scancode code, Uint16 mod = KMOD_NONE, Uint8 repeat = 0) {
        SDL_Event event{};
        event.type = type;
        event.key.type = type;
        event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        event.key.repeat = repeat;
        event.key.keysym.scancode = code;
        event.key.keysym.sym = SDL_GetKeyFromScancode(code);
        event.key.keysym.mod = mod;
        SDL_PushEvent(&event);
    }
    void press(SDL_Scancode code, Uint16 mod = KMOD_NONE) {
        push(SDL_KEYDOWN, code, mod);
        push(SDL_KEYUP, code, mod);
        machine->waitRetrace();
    }
    // Takes every waiting keystroke, as "scan:ascii" pairs.
    std::vector<std::pair<int, int>> taken() {
        std::vector<std::pair<int, int>> keys;
        while (machine->keystrokeWaiting()) {
            const platform::Keystroke key = machine->takeKeystroke();
            keys.emplace_back(key.scan, key.ascii);
        }
        return keys;
    }

    std::unique_ptr<sdl::WindowMachine> machine;
};

using Keys = std::vector<std::pair<int, int>>;

}   // namespace

TEST_F(WindowKeys, KeysBecomeTheShowsKeystrokesAndPortBytes) {
    push(SDL_KEYDOWN, SDL_SCANCODE_DOWN);
    machine->waitRetrace();
    EXPECT_EQ(machine->readKeyboardPort(), 0x50);   // held: the make code
    push(SDL_KEYUP, SDL_SCANCODE_DOWN);
    machine->waitRetrace();
    EXPECT_EQ(machine->readKeyboardPort(), 0xD0);   // released: the break code
    EXPECT_EQ(taken(), (Keys{{0x50, 0x00}}));

    press(SDL_SCANCODE_RETURN);
    press(SDL_SCANCODE_ESCAPE);
    press(SDL_SCANCODE_UP);
    press(SDL_SCANCODE_A);
    press(SDL_SCANCODE_A, KMOD_LSHIFT);
    EXPECT_EQ(taken(), (Keys{{0x1C, 0x0D}, {0x01, 0x1B}, {0x48, 0x00}, {0x1E, 'a'}, {0x1E, 'A'}}));
    EXPECT_EQ(machine->readKeyboardPort(), 0x9E);

    // Fullscreen keys stay with the window; the host's own repeats are not keystrokes.
    press(SDL_SCANCODE_F11);
    press(SDL_SCANCODE_RETURN, KMOD_LALT);
    push(SDL_KEYDOWN, SDL_SCANCODE_B, KMOD_NONE, 1);
    machine->waitRetrace();
    EXPECT_EQ(taken(), Keys{});
}

TEST_F(WindowKeys, AHeldKeyRepeatsUntilReleased) {
    push(SDL_KEYDOWN, SDL_SCANCODE_DOWN);
    Keys keys;
    for (int retraces = 0; keys.size() < 2 && retraces < 2000; ++retraces) {   // the repeat comes after half a second
        machine->waitRetrace();
        const Keys more = taken();
        keys.insert(keys.end(), more.begin(), more.end());
    }
    EXPECT_EQ(keys, (Keys{{0x50, 0x00}, {0x50, 0x00}}));
    push(SDL_KEYUP, SDL_SCANCODE_DOWN);
    machine->waitRetrace();
    taken();
    for (int i = 0; i < 100; ++i) machine->waitRetrace();   // longer than the delay and several periods
    EXPECT_EQ(taken(), Keys{});
}

TEST_F(WindowKeys, ClosingTheWindowReadsAsEscHeldAtThePort) {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    machine->waitRetrace();
    EXPECT_EQ(machine->readKeyboardPort(), 0x01);
    press(SDL_SCANCODE_SPACE);   // a later release does not take the Esc away
    EXPECT_EQ(machine->readKeyboardPort(), 0x01);
}

/*
 * Checks how SDL scancodes become PC make codes and how those codes reach keystrokes. The first
 * test compares single host keys with known codes and expects no code for two keys that have none.
 * The second sweeps the whole scancode range through the key table, then turns table entries into
 * keystrokes under modifiers.
 */
#include <gtest/gtest.h>

#include "platform/KeyTable.hpp"
#include "sdl/SdlKeys.hpp"

TEST(SdlKeys, HostKeysReadAsThePcKeysOnTheirPlace) {
    struct Case {
        SDL_Scancode scancode;
        std::uint8_t make;
    };
    // Several host keys may share one code: Return and keypad Enter both read as 0x1C, Up and
    // keypad 8 both as 0x48.
    const Case cases[] = {
        {SDL_SCANCODE_ESCAPE, 0x01}, {SDL_SCANCODE_RETURN, 0x1C}, {SDL_SCANCODE_KP_ENTER, 0x1C},
        {SDL_SCANCODE_UP, 0x48},     {SDL_SCANCODE_DOWN, 0x50},   {SDL_SCANCODE_KP_8, 0x48},
        {SDL_SCANCODE_KP_2, 0x50},   {SDL_SCANCODE_LEFT, 0x4B},   {SDL_SCANCODE_RIGHT, 0x4D},
        {SDL_SCANCODE_A, 0x1E},      {SDL_SCANCODE_M, 0x32},      {SDL_SCANCODE_Q, 0x10},
        {SDL_SCANCODE_Z, 0x2C},      {SDL_SCANCODE_1, 0x02},      {SDL_SCANCODE_9, 0x0A},
        {SDL_SCANCODE_0, 0x0B},      {SDL_SCANCODE_F1, 0x3B},     {SDL_SCANCODE_F10, 0x44},
        {SDL_SCANCODE_F12, 0x58},    {SDL_SCANCODE_SPACE, 0x39},  {SDL_SCANCODE_BACKSPACE, 0x0E},
        {SDL_SCANCODE_TAB, 0x0F},    {SDL_SCANCODE_LSHIFT, 0x2A},
    };
    for (const Case& c : cases) {
        const std::optional<std::uint8_t> make = sdl::makeCodeFor(c.scancode);
        ASSERT_TRUE(make) << SDL_GetScancodeName(c.scancode);
        EXPECT_EQ(*make, c.make) << SDL_GetScancodeName(c.scancode);
    }
    EXPECT_FALSE(sdl::makeCodeFor(SDL_SCANCODE_APPLICATION));
    EXPECT_FALSE(sdl::makeCodeFor(SDL_SCANCODE_F13));
}

TEST(SdlKeys, EveryMappedKeyIsAKeyOfThePcTable) {
    // A host key that maps to a make code the table lacks would move the port but queue nothing.
    for (int code = SDL_SCANCODE_UNKNOWN; code < SDL_NUM_SCANCODES; ++code) {
        const std::optional<std::uint8_t> make = sdl::makeCodeFor(static_cast<SDL_Scancode>(code));
        // Unmapped scancodes are fine here; only a code that is handed out must have a table
        // entry.
        if (!make) continue;
        EXPECT_NE(platform::pcKeyByMake(*make), nullptr) << SDL_GetScancodeName(static_cast<SDL_Scancode>(code));
    }
    const platform::PcKey* a = platform::pcKeyByMake(*sdl::makeCodeFor(SDL_SCANCODE_A));
    // The two flags are Shift, then Ctrl.
    EXPECT_EQ(platform::keystrokeFor(*a, true, false)->ascii, 'A');
    EXPECT_EQ(platform::keystrokeFor(*a, false, true)->ascii, 0x01);                    // Ctrl+A
    EXPECT_FALSE(platform::keystrokeFor(*platform::pcKeyByMake(0x2A), false, false));   // Shift alone queues nothing
}

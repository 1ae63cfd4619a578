#include "sdl/SdlKeys.hpp"

namespace sdl {

namespace {

struct KeyPair {
    SDL_Scancode scancode;
    std::uint8_t make;
};

// Letters and digits follow from their rows below; these are the rest. Keypad keys read as the
// grey keys they double for with NumLock off, as the BIOS reports both.
constexpr KeyPair otherKeys[] = {
    {SDL_SCANCODE_ESCAPE, 0x01},       {SDL_SCANCODE_MINUS, 0x0C},       {SDL_SCANCODE_EQUALS, 0x0D},
    {SDL_SCANCODE_BACKSPACE, 0x0E},    {SDL_SCANCODE_TAB, 0x0F},         {SDL_SCANCODE_LEFTBRACKET, 0x1A},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1B}, {SDL_SCANCODE_RETURN, 0x1C},      {SDL_SCANCODE_KP_ENTER, 0x1C},
    {SDL_SCANCODE_LCTRL, 0x1D},        {SDL_SCANCODE_RCTRL, 0x1D},       {SDL_SCANCODE_SEMICOLON, 0x27},
    {SDL_SCANCODE_APOSTROPHE, 0x28},   {SDL_SCANCODE_GRAVE, 0x29},       {SDL_SCANCODE_LSHIFT, 0x2A},
    {SDL_SCANCODE_BACKSLASH, 0x2B},    {SDL_SCANCODE_COMMA, 0x33},       {SDL_SCANCODE_PERIOD, 0x34},
    {SDL_SCANCODE_SLASH, 0x35},        {SDL_SCANCODE_RSHIFT, 0x36},      {SDL_SCANCODE_LALT, 0x38},
    {SDL_SCANCODE_RALT, 0x38},         {SDL_SCANCODE_SPACE, 0x39},       {SDL_SCANCODE_HOME, 0x47},
    {SDL_SCANCODE_UP, 0x48},           {SDL_SCANCODE_PAGEUP, 0x49},      {SDL_SCANCODE_LEFT, 0x4B},
    {SDL_SCANCODE_RIGHT, 0x4D},        {SDL_SCANCODE_END, 0x4F},         {SDL_SCANCODE_DOWN, 0x50},
    {SDL_SCANCODE_PAGEDOWN, 0x51},     {SDL_SCANCODE_INSERT, 0x52},      {SDL_SCANCODE_DELETE, 0x53},
    {SDL_SCANCODE_KP_7, 0x47},         {SDL_SCANCODE_KP_8, 0x48},        {SDL_SCANCODE_KP_9, 0x49},
    {SDL_SCANCODE_KP_4, 0x4B},         {SDL_SCANCODE_KP_6, 0x4D},        {SDL_SCANCODE_KP_1, 0x4F},
    {SDL_SCANCODE_KP_2, 0x50},         {SDL_SCANCODE_KP_3, 0x51},        {SDL_SCANCODE_KP_0, 0x52},
    {SDL_SCANCODE_KP_PERIOD, 0x53},    {SDL_SCANCODE_F11, 0x57},         {SDL_SCANCODE_F12, 0x58},
};

// The PC make codes of the letters in the order of SDL's scancodes (A to Z).
constexpr std::uint8_t letterMakes[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                          0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                          0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

}  // namespace

std::optional<std::uint8_t> makeCodeFor(SDL_Scancode scancode) {
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) return letterMakes[scancode - SDL_SCANCODE_A];
    // SDL orders the digit row 1..9, 0, as the PC's make codes 02h..0Bh do.
    if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_0) {
        return static_cast<std::uint8_t>(0x02 + (scancode - SDL_SCANCODE_1));
    }
    if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F10) {
        return static_cast<std::uint8_t>(0x3B + (scancode - SDL_SCANCODE_F1));
    }
    for (const KeyPair& pair : otherKeys) {
        if (pair.scancode == scancode) return pair.make;
    }
    return std::nullopt;
}

}  // namespace sdl

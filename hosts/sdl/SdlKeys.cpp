#include "sdl/SdlKeys.hpp"

#include <string>

#include "platform/KeyTable.hpp"

namespace sdl {

namespace {

struct KeyPair {
    SDL_Scancode scancode;
    std::uint8_t make;
};

// A host key and the PC key of that name in the key table (a name missing there fails to compile).
consteval KeyPair pair(SDL_Scancode scancode, std::string_view name) { return {scancode, platform::pcKey(name).make}; }

// Letters, digits and function keys follow from their names; these are the rest. Keypad keys read
// as the grey keys they double for with NumLock off, as the BIOS reports both.
constexpr KeyPair otherKeys[] = {
    pair(SDL_SCANCODE_ESCAPE, "esc"),
    pair(SDL_SCANCODE_MINUS, "minus"),
    pair(SDL_SCANCODE_EQUALS, "equals"),
    pair(SDL_SCANCODE_BACKSPACE, "backspace"),
    pair(SDL_SCANCODE_TAB, "tab"),
    pair(SDL_SCANCODE_LEFTBRACKET, "leftbracket"),
    pair(SDL_SCANCODE_RIGHTBRACKET, "rightbracket"),
    pair(SDL_SCANCODE_RETURN, "enter"),
    pair(SDL_SCANCODE_KP_ENTER, "enter"),
    pair(SDL_SCANCODE_LCTRL, "ctrl"),
    pair(SDL_SCANCODE_RCTRL, "ctrl"),
    pair(SDL_SCANCODE_SEMICOLON, "semicolon"),
    pair(SDL_SCANCODE_APOSTROPHE, "apostrophe"),
    pair(SDL_SCANCODE_GRAVE, "grave"),
    pair(SDL_SCANCODE_LSHIFT, "shift"),
    pair(SDL_SCANCODE_BACKSLASH, "backslash"),
    pair(SDL_SCANCODE_COMMA, "comma"),
    pair(SDL_SCANCODE_PERIOD, "period"),
    pair(SDL_SCANCODE_SLASH, "slash"),
    pair(SDL_SCANCODE_RSHIFT, "rightshift"),
    pair(SDL_SCANCODE_LALT, "alt"),
    pair(SDL_SCANCODE_RALT, "alt"),
    pair(SDL_SCANCODE_SPACE, "space"),
    pair(SDL_SCANCODE_HOME, "home"),
    pair(SDL_SCANCODE_UP, "up"),
    pair(SDL_SCANCODE_PAGEUP, "pageup"),
    pair(SDL_SCANCODE_LEFT, "left"),
    pair(SDL_SCANCODE_RIGHT, "right"),
    pair(SDL_SCANCODE_END, "end"),
    pair(SDL_SCANCODE_DOWN, "down"),
    pair(SDL_SCANCODE_PAGEDOWN, "pagedown"),
    pair(SDL_SCANCODE_INSERT, "insert"),
    pair(SDL_SCANCODE_DELETE, "delete"),
    pair(SDL_SCANCODE_KP_7, "home"),
    pair(SDL_SCANCODE_KP_8, "up"),
    pair(SDL_SCANCODE_KP_9, "pageup"),
    pair(SDL_SCANCODE_KP_4, "left"),
    pair(SDL_SCANCODE_KP_6, "right"),
    pair(SDL_SCANCODE_KP_1, "end"),
    pair(SDL_SCANCODE_KP_2, "down"),
    pair(SDL_SCANCODE_KP_3, "pagedown"),
    pair(SDL_SCANCODE_KP_0, "insert"),
    pair(SDL_SCANCODE_KP_PERIOD, "delete"),
};

std::optional<std::uint8_t> makeCodeForName(std::string_view name) {
    const platform::PcKey* key = platform::pcKeyByName(name);
    if (!key) return std::nullopt;
    return key->make;
}

}   // namespace

std::optional<std::uint8_t> makeCodeFor(SDL_Scancode scancode) {
    for (const KeyPair& other : otherKeys) {
        if (other.scancode == scancode) return other.make;
    }
    // SDL orders the letters a..z, the digit row 1..9 then 0, and F1..F12.
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) {
        return makeCodeForName(std::string(1, static_cast<char>('a' + (scancode - SDL_SCANCODE_A))));
    }
    if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_0) {
        return makeCodeForName(std::to_string((scancode - SDL_SCANCODE_1 + 1) % 10));
    }
    if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F12) {
        return makeCodeForName("f" + std::to_string(scancode - SDL_SCANCODE_F1 + 1));
    }
    return std::nullopt;
}

}   // namespace sdl

/*
 * Turns browser key codes into PC make codes by way of the names in the platform's key table. A
 * code is first sought among the irregular pairs, then recognised by its shape, and the resulting
 * name is resolved to a make code. The list of known codes is built by running candidates through
 * that same lookup, so a listed code is one the lookup accepts.
 */
#include "web/WebKeys.hpp"

#include <string>

#include "platform/KeyTable.hpp"

namespace web {

namespace {

struct CodeName {
    std::string_view code;
    std::string_view name;   // the key's name in the PC key table
};

// Letters (KeyA), digits (Digit1) and function keys (F1) follow from their names; these are the
// rest. Keypad keys read as the grey keys they double for with NumLock off, as the BIOS reports both.
constexpr CodeName otherKeys[] = {
    {"Escape", "esc"},
    {"Minus", "minus"},
    {"Equal", "equals"},
    {"Backspace", "backspace"},
    {"Tab", "tab"},
    {"BracketLeft", "leftbracket"},
    {"BracketRight", "rightbracket"},
    {"Enter", "enter"},
    {"NumpadEnter", "enter"},
    {"ControlLeft", "ctrl"},
    {"ControlRight", "ctrl"},
    {"Semicolon", "semicolon"},
    {"Quote", "apostrophe"},
    {"Backquote", "grave"},
    {"ShiftLeft", "shift"},
    {"Backslash", "backslash"},
    {"Comma", "comma"},
    {"Period", "period"},
    {"Slash", "slash"},
    {"ShiftRight", "rightshift"},
    {"AltLeft", "alt"},
    {"AltRight", "alt"},
    {"Space", "space"},
    {"Home", "home"},
    {"ArrowUp", "up"},
    {"PageUp", "pageup"},
    {"ArrowLeft", "left"},
    {"ArrowRight", "right"},
    {"End", "end"},
    {"ArrowDown", "down"},
    {"PageDown", "pagedown"},
    {"Insert", "insert"},
    {"Delete", "delete"},
    {"Numpad7", "home"},
    {"Numpad8", "up"},
    {"Numpad9", "pageup"},
    {"Numpad4", "left"},
    {"Numpad6", "right"},
    {"Numpad1", "end"},
    {"Numpad2", "down"},
    {"Numpad3", "pagedown"},
    {"Numpad0", "insert"},
    {"NumpadDecimal", "delete"},
};

// A name the key table lacks gives nullopt, so a code of the right shape is still refused when
// there is no such key.
std::optional<std::uint8_t> makeCodeForName(std::string_view name) {
    const platform::PcKey* key = platform::pcKeyByName(name);
    if (!key) return std::nullopt;
    return key->make;
}

}   // namespace

std::optional<std::uint8_t> makeCodeForDomCode(std::string_view code) {
    for (const CodeName& pair : otherKeys) {
        if (pair.code == code) return makeCodeForName(pair.name);
    }
    // The lengths keep longer codes out: "KeyA" has 4 characters and "Digit1" has 6, and the last
    // one is the name to look up. The shape alone doesn't check that character; the name lookup
    // does.
    const bool letter = code.size() == 4 && code.starts_with("Key");
    const bool digit = code.size() == 6 && code.starts_with("Digit");
    const bool function = code.size() >= 2 && code.size() <= 3 && code[0] == 'F';
    if (letter || digit) return makeCodeForName(code.substr(code.size() - 1));
    if (function) return makeCodeForName(code);
    return std::nullopt;
}

std::string knownDomCodes() {
    std::string codes;
    const auto add = [&codes](std::string_view code) {
        // Drops candidates without a make code, so the loops below may offer more than the key
        // table holds.
        if (!makeCodeForDomCode(code)) return;
        if (!codes.empty()) codes += ' ';
        codes += code;
    };
    for (const CodeName& pair : otherKeys) add(pair.code);
    // The temporary string lives until the call returns, and add copies its characters.
    for (char c = 'A'; c <= 'Z'; ++c) add(std::string("Key") + c);
    for (char c = '0'; c <= '9'; ++c) add(std::string("Digit") + c);
    for (int n = 1; n <= 24; ++n) add("F" + std::to_string(n));
    return codes;
}

}   // namespace web

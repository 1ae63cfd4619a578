// The PC keyboard as the show sees it: for each key, the byte the keyboard controller's data
// port reads while it is held (its set-1 make code; release reads make + 80h) and the keystroke
// the BIOS queues for it (ASCII code, BIOS scan code). Every host's keys map onto this table;
// it is constexpr and freestanding, so the DOS programs and the show itself read it too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/Platform.hpp"

namespace platform {

constexpr std::uint8_t breakFlag = 0x80;   // the port reads make | 80h after a release

struct PcKey {
    std::string_view name;       // as written on a command line; lower case
    std::uint8_t make;           // data-port byte while held
    std::uint8_t biosScan;       // high byte of the BIOS keystroke; 0: the key queues none (Shift, Ctrl ...)
    std::uint8_t ascii;          // low byte, unshifted
    std::uint8_t shiftedAscii;   // low byte with Shift held
};

// Set-1 make codes and the keystrokes of BIOS function 00h (grey keys read like their keypad twins);
// F11 and F12 exist only on enhanced keyboards and queue their enhanced codes 85h and 86h.
inline constexpr PcKey pcKeys[] = {
    {"esc", 0x01, 0x01, 0x1B, 0x1B},
    {"1", 0x02, 0x02, '1', '!'},
    {"2", 0x03, 0x03, '2', '@'},
    {"3", 0x04, 0x04, '3', '#'},
    {"4", 0x05, 0x05, '4', '$'},
    {"5", 0x06, 0x06, '5', '%'},
    {"6", 0x07, 0x07, '6', '^'},
    {"7", 0x08, 0x08, '7', '&'},
    {"8", 0x09, 0x09, '8', '*'},
    {"9", 0x0A, 0x0A, '9', '('},
    {"0", 0x0B, 0x0B, '0', ')'},
    {"minus", 0x0C, 0x0C, '-', '_'},
    {"equals", 0x0D, 0x0D, '=', '+'},
    {"backspace", 0x0E, 0x0E, 0x08, 0x08},
    {"tab", 0x0F, 0x0F, 0x09, 0x00},
    {"q", 0x10, 0x10, 'q', 'Q'},
    {"w", 0x11, 0x11, 'w', 'W'},
    {"e", 0x12, 0x12, 'e', 'E'},
    {"r", 0x13, 0x13, 'r', 'R'},
    {"t", 0x14, 0x14, 't', 'T'},
    {"y", 0x15, 0x15, 'y', 'Y'},
    {"u", 0x16, 0x16, 'u', 'U'},
    {"i", 0x17, 0x17, 'i', 'I'},
    {"o", 0x18, 0x18, 'o', 'O'},
    {"p", 0x19, 0x19, 'p', 'P'},
    {"leftbracket", 0x1A, 0x1A, '[', '{'},
    {"rightbracket", 0x1B, 0x1B, ']', '}'},
    {"enter", 0x1C, 0x1C, 0x0D, 0x0D},
    {"ctrl", 0x1D, 0x00, 0x00, 0x00},
    {"a", 0x1E, 0x1E, 'a', 'A'},
    {"s", 0x1F, 0x1F, 's', 'S'},
    {"d", 0x20, 0x20, 'd', 'D'},
    {"f", 0x21, 0x21, 'f', 'F'},
    {"g", 0x22, 0x22, 'g', 'G'},
    {"h", 0x23, 0x23, 'h', 'H'},
    {"j", 0x24, 0x24, 'j', 'J'},
    {"k", 0x25, 0x25, 'k', 'K'},
    {"l", 0x26, 0x26, 'l', 'L'},
    {"semicolon", 0x27, 0x27, ';', ':'},
    {"apostrophe", 0x28, 0x28, '\'', '"'},
    {"grave", 0x29, 0x29, '`', '~'},
    {"shift", 0x2A, 0x00, 0x00, 0x00},
    {"backslash", 0x2B, 0x2B, '\\', '|'},
    {"z", 0x2C, 0x2C, 'z', 'Z'},
    {"x", 0x2D, 0x2D, 'x', 'X'},
    {"c", 0x2E, 0x2E, 'c', 'C'},
    {"v", 0x2F, 0x2F, 'v', 'V'},
    {"b", 0x30, 0x30, 'b', 'B'},
    {"n", 0x31, 0x31, 'n', 'N'},
    {"m", 0x32, 0x32, 'm', 'M'},
    {"comma", 0x33, 0x33, ',', '<'},
    {"period", 0x34, 0x34, '.', '>'},
    {"slash", 0x35, 0x35, '/', '?'},
    {"rightshift", 0x36, 0x00, 0x00, 0x00},
    {"alt", 0x38, 0x00, 0x00, 0x00},
    {"space", 0x39, 0x39, ' ', ' '},
    {"f1", 0x3B, 0x3B, 0, 0},
    {"f2", 0x3C, 0x3C, 0, 0},
    {"f3", 0x3D, 0x3D, 0, 0},
    {"f4", 0x3E, 0x3E, 0, 0},
    {"f5", 0x3F, 0x3F, 0, 0},
    {"f6", 0x40, 0x40, 0, 0},
    {"f7", 0x41, 0x41, 0, 0},
    {"f8", 0x42, 0x42, 0, 0},
    {"f9", 0x43, 0x43, 0, 0},
    {"f10", 0x44, 0x44, 0, 0},
    {"home", 0x47, 0x47, 0, 0},
    {"up", 0x48, 0x48, 0, 0},
    {"pageup", 0x49, 0x49, 0, 0},
    {"left", 0x4B, 0x4B, 0, 0},
    {"right", 0x4D, 0x4D, 0, 0},
    {"end", 0x4F, 0x4F, 0, 0},
    {"down", 0x50, 0x50, 0, 0},
    {"pagedown", 0x51, 0x51, 0, 0},
    {"insert", 0x52, 0x52, 0, 0},
    {"delete", 0x53, 0x53, 0, 0},
    {"f11", 0x57, 0x85, 0, 0},
    {"f12", 0x58, 0x86, 0, 0},
};

constexpr char lowerCase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether `name` is the key's name, without regard to case.
constexpr bool namesKey(const PcKey& key, std::string_view name) {
    if (key.name.size() != name.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (key.name[i] != lowerCase(name[i])) return false;
    }
    return true;
}

constexpr const PcKey* pcKeyByMake(std::uint8_t make) {
    for (const PcKey& key : pcKeys) {
        if (key.make == make) return &key;
    }
    return nullptr;
}

// The key of that name, matched without regard to case.
constexpr const PcKey* pcKeyByName(std::string_view name) {
    for (const PcKey& key : pcKeys) {
        if (namesKey(key, name)) return &key;
    }
    return nullptr;
}

// A key the program itself names: a name missing from the table fails to compile.
consteval const PcKey& pcKey(std::string_view name) { return *pcKeyByName(name); }

// The keystroke a key queues, given the modifiers held; empty for keys that queue none.
constexpr std::optional<Keystroke> keystrokeFor(const PcKey& key, bool shift, bool control) {
    if (key.biosScan == 0) return std::nullopt;
    const bool letter = key.ascii >= 'a' && key.ascii <= 'z';
    if (control && letter) return Keystroke{static_cast<std::uint8_t>(key.ascii - 'a' + 1), key.biosScan};
    return Keystroke{shift ? key.shiftedAscii : key.ascii, key.biosScan};
}

// A key name of a command line: up, down, left, right, enter, esc, space, tab, backspace,
// f1..f12, a letter or a digit and the other named keys of the table. Names are matched
// without regard to case, except a single letter: "a" is the plain key, "A" the shifted one.
constexpr std::optional<Keystroke> keystrokeForName(std::string_view name) {
    const bool capitalLetter = name.size() == 1 && name[0] >= 'A' && name[0] <= 'Z';
    const PcKey* key = pcKeyByName(name);
    if (!key) return std::nullopt;
    return keystrokeFor(*key, capitalLetter, false);
}

}   // namespace platform

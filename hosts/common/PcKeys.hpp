// The PC keyboard as the show sees it: for each key, the byte the keyboard controller's data
// port reads while it is held (its set-1 make code; release reads make + 80h) and the keystroke
// the BIOS queues for it (ASCII code, BIOS scan code). Host keys map onto these.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "platform/Platform.hpp"

namespace common {

constexpr std::uint8_t breakFlag = 0x80;   // the port reads make | 80h after a release
constexpr std::uint8_t escMake = 0x01;

// A PC keyboard's default typematic: first repeat after 500 ms, then about 10.9 a second.
constexpr std::chrono::microseconds typematicDelay{500'000};
constexpr std::chrono::microseconds typematicPeriod{91'743};

struct PcKey {
    std::string_view name;        // as written on the command line; lower case
    std::uint8_t make;            // data-port byte while held
    std::uint8_t biosScan;        // high byte of the BIOS keystroke; 0: the key queues none (Shift, Ctrl ...)
    std::uint8_t ascii;           // low byte, unshifted
    std::uint8_t shiftedAscii;    // low byte with Shift held
};

std::span<const PcKey> pcKeys();
const PcKey* pcKeyByMake(std::uint8_t make);
// The key of that name, matched without regard to case.
const PcKey* pcKeyByName(std::string_view name);

// A key name of the command line: up, down, left, right, enter, esc, space, tab, backspace,
// f1..f12, a letter or a digit and the other named keys of the table. Names are matched
// without regard to case, except a single letter: "a" is the plain key, "A" the shifted one.
std::optional<platform::Keystroke> keystrokeForName(std::string_view name);

// The keystroke a key queues, given the modifiers held; empty for keys that queue none.
std::optional<platform::Keystroke> keystrokeFor(const PcKey& key, bool shift, bool control);

}  // namespace common

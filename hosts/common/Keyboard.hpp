// The PC keyboard on a host machine: a press sets the controller's data port and queues the
// key's BIOS keystroke, a release sets the break code, and the key pressed last repeats at the
// keyboard's typematic rate while it is held. The repeat is counted in retraces, the show's own
// time, so it comes alike whether the host's retraces are real time (a window) or the page's.
#pragma once

#include <chrono>
#include <cstdint>

namespace common {

class HostMachine;

// A PC keyboard's default typematic: first repeat after 500 ms, then about 10.9 a second.
constexpr std::chrono::microseconds typematicDelay{500'000};
constexpr std::chrono::microseconds typematicPeriod{91'743};

// The modifiers held when a key goes down; its repeats keep them.
struct Modifiers {
    bool shift = false;
    bool control = false;
    bool alt = false;
    bool capsLock = false;
};

class Keyboard {
public:
    explicit Keyboard(HostMachine& machine) : machine_(machine) {}

    // Key events between retraces, given as make codes; they reach the show at the coming retrace.
    void press(std::uint8_t make, Modifiers modifiers);
    void release(std::uint8_t make);
    // The host lost the keyboard: whatever was held is let go.
    void releaseAll();
    // Call once the machine has counted a retrace: makes the held key's repeat if one falls due.
    void onRetrace();

private:
    void queueKeystroke(std::uint8_t make, Modifiers modifiers);

    HostMachine& machine_;
    // Repeat k of the key pressed last falls this many retraces after its press.
    std::uint8_t heldMake_ = 0;
    Modifiers heldModifiers_;
    std::uint64_t pressedAt_ = 0;
    std::uint64_t repeatsMade_ = 0;
};

}   // namespace common

#include "common/Keyboard.hpp"

#include <optional>

#include "common/HostMachine.hpp"
#include "common/RetraceClock.hpp"
#include "platform/KeyTable.hpp"

namespace common {

namespace {

constexpr std::uint64_t microsPerSecond = 1'000'000;

// The retraces from a key's press to its k-th typematic repeat, from the absolute time so that
// rounding never adds up.
std::uint64_t retracesToRepeat(std::uint64_t k) {
    const auto micros =
        static_cast<std::uint64_t>(typematicDelay.count()) + k * static_cast<std::uint64_t>(typematicPeriod.count());
    return retracesInTicks(micros, microsPerSecond);
}

}   // namespace

void Keyboard::press(std::uint8_t make, Modifiers modifiers) {
    machine_.setKeyboardPort(make);
    queueKeystroke(make, modifiers);
    heldMake_ = make;
    heldModifiers_ = modifiers;
    pressedAt_ = machine_.retraces() + 1;
    repeatsMade_ = 0;
}

void Keyboard::release(std::uint8_t make) {
    machine_.setKeyboardPort(make | platform::breakFlag);
    if (make == heldMake_) heldMake_ = 0;
}

void Keyboard::releaseAll() {
    if (heldMake_ != 0) release(heldMake_);
}

void Keyboard::onRetrace() {
    if (heldMake_ == 0 || machine_.retraces() < pressedAt_ + retracesToRepeat(repeatsMade_)) return;
    machine_.setKeyboardPort(heldMake_);
    queueKeystroke(heldMake_, heldModifiers_);
    ++repeatsMade_;
}

void Keyboard::queueKeystroke(std::uint8_t make, Modifiers modifiers) {
    const platform::PcKey* key = platform::pcKeyByMake(make);
    if (!key) return;
    const bool capsLetter = modifiers.capsLock && key->ascii >= 'a' && key->ascii <= 'z';
    std::optional<platform::Keystroke> keystroke =
        platform::keystrokeFor(*key, modifiers.shift != capsLetter, modifiers.control);
    if (!keystroke) return;
    if (modifiers.alt) keystroke->ascii = 0;   // Alt combinations report the scan code alone
    machine_.pushKeystroke(*keystroke);        // a full buffer loses the key, as the BIOS does
}

}   // namespace common

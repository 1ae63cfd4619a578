#include "web/WebMachine.hpp"

#include <algorithm>

#include "common/Keyboard.hpp"
#include "platform/KeyTable.hpp"
#include "common/Png.hpp"
#include "common/RetraceClock.hpp"

namespace web {

namespace {

constexpr std::uint64_t microsPerSecond = 1'000'000;

// The retraces from a key's press to its k-th typematic repeat, from the absolute time so that
// rounding never adds up.
std::uint64_t retracesToRepeat(std::uint64_t k) {
    const auto micros = static_cast<std::uint64_t>(common::typematicDelay.count()) +
                        k * static_cast<std::uint64_t>(common::typematicPeriod.count());
    return common::retracesInTicks(micros, microsPerSecond);
}

}  // namespace

void WebMachine::waitRetrace() {
    if (budget_ == 0) budget_ = std::max<std::uint32_t>(1, wait_(retraces() + 1));
    --budget_;
    advanceRetrace();
    if (heldMake_ != 0 && retraces() >= pressedAt_ + retracesToRepeat(repeatsMade_)) {
        setKeyboardPort(heldMake_);
        queueKeystroke(heldMake_, heldModifiers_);
        ++repeatsMade_;
    }
}

void WebMachine::keyDown(std::uint8_t make, Modifiers modifiers) {
    setKeyboardPort(make);
    queueKeystroke(make, modifiers);
    heldMake_ = make;
    heldModifiers_ = modifiers;
    pressedAt_ = retraces() + 1;
    repeatsMade_ = 0;
}

void WebMachine::keyUp(std::uint8_t make) {
    setKeyboardPort(make | platform::breakFlag);
    if (make == heldMake_) heldMake_ = 0;
}

void WebMachine::releaseKeys() {
    if (heldMake_ != 0) keyUp(heldMake_);
}

void WebMachine::queueKeystroke(std::uint8_t make, Modifiers modifiers) {
    const platform::PcKey* key = platform::pcKeyByMake(make);
    if (!key) return;
    const bool capsLetter = modifiers.capsLock && key->ascii >= 'a' && key->ascii <= 'z';
    std::optional<platform::Keystroke> keystroke = platform::keystrokeFor(*key, modifiers.shift != capsLetter, modifiers.control);
    if (!keystroke) return;
    if (modifiers.alt) keystroke->ascii = 0;   // Alt combinations report the scan code alone
    pushKeystroke(*keystroke);                 // a full buffer loses the key, as the BIOS does
}

void screenToRgba(const platform::FrameBuffer& screen, const common::Dac& dac, std::uint8_t* rgba) {
    std::uint8_t colours[platform::dacEntries][4];
    for (int i = 0; i < platform::dacEntries; ++i) {
        colours[i][0] = common::dacTo8Bit(dac[i].red);
        colours[i][1] = common::dacTo8Bit(dac[i].green);
        colours[i][2] = common::dacTo8Bit(dac[i].blue);
        colours[i][3] = 0xFF;
    }
    for (std::size_t p = 0; p < platform::visiblePixels; ++p) std::copy_n(colours[screen.pixels[p]], 4, rgba + 4 * p);
}

}  // namespace web

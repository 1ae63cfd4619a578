/*
 * Keeps the emulated hardware state in plain members and reports sound activity to the attached
 * observers. An OPL address write selects a register, and the data write that follows is stamped
 * with the retrace count and its order within that retrace. Advancing the retrace restarts that
 * order.
 */
#include "common/HostMachine.hpp"

#include <cstring>

namespace common {

void HostMachine::setVideoMode(std::uint8_t mode) {
    videoMode_ = mode;
    std::memset(screen_.pixels, 0, sizeof screen_.pixels);
}

void HostMachine::writeDac(std::uint8_t first, const platform::Rgb6* colours, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        // Entries past the end of the palette wrap round to 0.
        platform::Rgb6& entry = dac_[(first + i) % platform::dacEntries];
        entry.red = colours[i].red & dacComponentMask;
        entry.green = colours[i].green & dacComponentMask;
        entry.blue = colours[i].blue & dacComponentMask;
    }
}

platform::Keystroke HostMachine::takeKeystroke() {
    if (keyCount_ == 0) return {};
    const platform::Keystroke key = keys_[keyHead_];
    keyHead_ = (keyHead_ + 1) % keystrokeQueueCapacity;
    --keyCount_;
    return key;
}

bool HostMachine::pushKeystroke(platform::Keystroke key) {
    if (keyCount_ == keystrokeQueueCapacity) return false;
    // The tail is derived from head and count: with head 13 and 4 keys waiting, the new key goes
    // to slot (13 + 4) % 15 = 2.
    keys_[(keyHead_ + keyCount_) % keystrokeQueueCapacity] = key;
    ++keyCount_;
    return true;
}

void HostMachine::dosPrint(const char* text) {
    // The text must contain a '$', the only thing that stops the loop.
    for (const char* c = text; *c != '$'; ++c) {
        if (*c == '\r') continue;   // DOS ends a line with LF CR; here LF alone does
        printed_ += *c;
        if (console_) std::fputc(*c, console_);
    }
    if (console_) std::fflush(console_);
}

void HostMachine::dosTerminate(std::uint8_t) { terminated_ = true; }

void HostMachine::oplWriteAddress(std::uint16_t, std::uint8_t reg) { oplAddress_ = reg; }

// No timers are started, so the status register reads as idle.
std::uint8_t HostMachine::oplReadStatus(std::uint16_t) { return 0; }

void HostMachine::oplWriteData(std::uint16_t, std::uint8_t value) {
    const RegisterWrite write{retraces_, writesThisRetrace_++, oplAddress_, value};
    for (RegisterObserver* observer : observers_) observer->onRegisterWrite(write);
}

void HostMachine::advanceRetrace() {
    // Counted before the observers are told, so they receive the new number.
    ++retraces_;
    writesThisRetrace_ = 0;
    for (RegisterObserver* observer : observers_) observer->onRetrace(retraces_);
}

void HostMachine::endRun() {
    for (RegisterObserver* observer : observers_) observer->onEnd(retraces_);
}

}   // namespace common

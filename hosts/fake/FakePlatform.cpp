/*
 * A scripted machine for tests on top of HostMachine: the overrides pass each call to the base and
 * record it, so a test can check what was done and in which order. Keys and port values are stored
 * under a retrace number, and playScript hands over those that are due, both when they are added
 * and after each retrace. waitRetrace throws Stop at the frame limit, which gets a test out of a
 * show that would run on.
 */
#include "fake/FakePlatform.hpp"

namespace fake {

// The base is built before writeLog_ exists, so the log is attached only in the body.
FakePlatform::FakePlatform() : HostMachine(nullptr) { attach(writeLog_); }

void FakePlatform::queueKey(int atRetrace, platform::Keystroke key) {
    scriptedKeys_.insert({atRetrace, key});
    playScript();
}

void FakePlatform::setPortFrom(int atRetrace, std::uint8_t value) {
    // A second value for the same retrace replaces the first.
    portChanges_[atRetrace] = value;
    playScript();
}

// Hands the machine what the script holds for the retraces seen so far.
void FakePlatform::playScript() {
    // Entries are in order of retrace, so the loop stops at the first that is not due; erase
    // supplies the next one.
    for (auto it = scriptedKeys_.begin(); it != scriptedKeys_.end() && it->first <= frame();) {
        pushKeystroke(it->second);
        it = scriptedKeys_.erase(it);
    }
    for (auto it = portChanges_.begin(); it != portChanges_.end() && it->first <= frame();) {
        setKeyboardPort(it->second);
        it = portChanges_.erase(it);
    }
}

void FakePlatform::setVideoMode(std::uint8_t mode) {
    HostMachine::setVideoMode(mode);
    record(Call::videoMode, mode);
}

void FakePlatform::writeDac(std::uint8_t first, const platform::Rgb6* colours, std::size_t count) {
    HostMachine::writeDac(first, colours, count);
    dacWrites_.push_back({frame(), first, {colours, colours + count}});
    record(Call::dac, first);
}

void FakePlatform::waitRetrace() {
    // A negative limit means none. The throw comes before the retrace is advanced or recorded.
    if (frameLimit_ >= 0 && frame() >= frameLimit_) throw Stop{};
    advanceRetrace();
    record(Call::retrace, frame());
    // Ahead of the callback, so onRetrace finds this retrace's keys and port value in place.
    playScript();
    if (onRetrace) onRetrace(*this);
}

platform::Keystroke FakePlatform::takeKeystroke() {
    // Asked before the take, which may empty the queue; a take with nothing waiting is not
    // recorded.
    const bool waiting = keystrokeWaiting();
    const platform::Keystroke key = HostMachine::takeKeystroke();
    if (waiting) record(Call::keyTaken, key.scan);
    return key;
}

void FakePlatform::disableInterrupts() {
    HostMachine::disableInterrupts();
    interruptsEnabled_ = false;
    record(Call::interruptsOff, 0);
}

void FakePlatform::enableInterrupts() {
    HostMachine::enableInterrupts();
    interruptsEnabled_ = true;
    record(Call::interruptsOn, 0);
}

void FakePlatform::initFpu() {
    HostMachine::initFpu();
    record(Call::fpuInit, 0);
}

void FakePlatform::dosPrint(const char* text) {
    HostMachine::dosPrint(text);
    record(Call::print, 0);
}

void FakePlatform::dosTerminate(std::uint8_t exitCode) {
    HostMachine::dosTerminate(exitCode);
    exitCode_ = exitCode;
    record(Call::terminate, exitCode);
}

void FakePlatform::oplWriteAddress(std::uint16_t port, std::uint8_t reg) {
    HostMachine::oplWriteAddress(port, reg);
    // One letter per port access, in order: an address write, two status reads and a data write
    // leave "ASSD".
    oplPortTrace_ += 'A';
}

std::uint8_t FakePlatform::oplReadStatus(std::uint16_t port) {
    oplPortTrace_ += 'S';
    return HostMachine::oplReadStatus(port);
}

void FakePlatform::oplWriteData(std::uint16_t port, std::uint8_t value) {
    oplPortTrace_ += 'D';
    HostMachine::oplWriteData(port, value);
}

void FakePlatform::WriteLog::onRegisterWrite(const common::RegisterWrite& write) {
    owner_.oplWrites_.push_back({owner_.frame(), write.reg, write.value});
    owner_.record(Call::oplWrite, write.reg);
}

// The script, the frame limit, the interrupt state and the exit code are kept.
void FakePlatform::clearLogs() {
    oplWrites_.clear();
    dacWrites_.clear();
    calls_.clear();
    oplPortTrace_.clear();
}

}   // namespace fake

#include "fake/FakePlatform.hpp"

#include <cstring>

namespace fake {

void FakePlatform::setVideoMode(std::uint8_t mode) {
    videoMode_ = mode;
    std::memset(screen_.pixels, 0, sizeof screen_.pixels);
    record(Call::videoMode, mode);
}

void FakePlatform::writeDac(std::uint8_t first, const platform::Rgb6* colours, std::size_t count) {
    DacWrite write{frame_, first, {}};
    for (std::size_t i = 0; i < count; ++i) {
        dac_[(first + i) & 0xFF] = colours[i];
        write.colours.push_back(colours[i]);
    }
    dacWrites_.push_back(std::move(write));
    record(Call::dac, first);
}

void FakePlatform::waitRetrace() {
    if (frameLimit_ >= 0 && frame_ >= frameLimit_) throw Stop{};
    ++frame_;
    record(Call::retrace, frame_);
    for (auto it = scriptedKeys_.begin(); it != scriptedKeys_.end() && it->first <= frame_;) {
        keyQueue_.push_back(it->second);
        it = scriptedKeys_.erase(it);
    }
    for (auto it = portChanges_.begin(); it != portChanges_.end() && it->first <= frame_;) {
        port_ = it->second;
        it = portChanges_.erase(it);
    }
    if (onRetrace) onRetrace(*this);
}

bool FakePlatform::keystrokeWaiting() {
    // Keys scripted for retrace 0 are there before the first retrace.
    for (auto it = scriptedKeys_.begin(); it != scriptedKeys_.end() && it->first <= frame_;) {
        keyQueue_.push_back(it->second);
        it = scriptedKeys_.erase(it);
    }
    return !keyQueue_.empty();
}

platform::Keystroke FakePlatform::takeKeystroke() {
    if (!keystrokeWaiting()) return {};
    platform::Keystroke key = keyQueue_.front();
    keyQueue_.erase(keyQueue_.begin());
    record(Call::keyTaken, key.scan);
    return key;
}

void FakePlatform::disableInterrupts() {
    interruptsEnabled_ = false;
    record(Call::interruptsOff, 0);
}

void FakePlatform::enableInterrupts() {
    interruptsEnabled_ = true;
    record(Call::interruptsOn, 0);
}

void FakePlatform::initFpu() { record(Call::fpuInit, 0); }

void FakePlatform::dosPrint(const char* text) {
    for (const char* c = text; *c != '$'; ++c) printed_ += *c;
    record(Call::print, 0);
}

void FakePlatform::dosTerminate(std::uint8_t exitCode) {
    terminated_ = true;
    exitCode_ = exitCode;
    record(Call::terminate, exitCode);
}

void FakePlatform::oplWriteAddress(std::uint16_t, std::uint8_t reg) {
    oplAddress_ = reg;
    oplPortTrace_ += 'A';
}

std::uint8_t FakePlatform::oplReadStatus(std::uint16_t) {
    oplPortTrace_ += 'S';
    return 0;
}

void FakePlatform::oplWriteData(std::uint16_t, std::uint8_t value) {
    oplPortTrace_ += 'D';
    oplWrites_.push_back({frame_, oplAddress_, value});
    record(Call::oplWrite, oplAddress_);
}

void FakePlatform::clearLogs() {
    oplWrites_.clear();
    dacWrites_.clear();
    calls_.clear();
    oplPortTrace_.clear();
}

}  // namespace fake

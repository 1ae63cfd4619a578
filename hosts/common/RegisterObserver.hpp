// The seam between a host machine and whatever listens to the OPL2 chip: an emulator feeding
// an audio device, a WAV or VGM writer, a register log.
//
// The machine turns each address-port write followed by a data-port write into one register
// write and hands it on with its place in show time:
//   - retrace: how many retraces (waitRetrace calls) the show had seen when it wrote;
//     writes before the first retrace carry 0;
//   - indexInRetrace: 0 for the first write made at that retrace count, then 1, 2, ...
//     so (retrace, indexInRetrace) orders all writes of a run and restarts every frame.
// onRetrace(n) comes when the show enters its n-th retrace, after every write stamped n - 1:
// everything up to the start of frame n is known, so a listener may render audio up to there.
// onEnd(n) comes once, when the run ends after n retraces, for any listener to flush and close.
// Listeners are called on the show's thread, in the order they were attached; they must not
// call back into the machine.
#pragma once

#include <cstdint>

namespace common {

struct RegisterWrite {
    std::uint64_t retrace = 0;
    std::uint32_t indexInRetrace = 0;
    std::uint8_t reg = 0;
    std::uint8_t value = 0;
    friend constexpr bool operator==(const RegisterWrite&, const RegisterWrite&) = default;
};

class RegisterObserver {
public:
    virtual void onRegisterWrite(const RegisterWrite& write) = 0;
    virtual void onRetrace(std::uint64_t retrace) { (void)retrace; }
    virtual void onEnd(std::uint64_t retraces) { (void)retraces; }

protected:
    ~RegisterObserver() = default;
};

}   // namespace common

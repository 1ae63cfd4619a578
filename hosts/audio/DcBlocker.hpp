// The card's output capacitor: a first-order high-pass after the chip. When the chip is
// silenced its digital output rests at a constant level that a real card never lets through;
// this stage lets that level decay to nothing, so silence is silence. Host-side, no host API.
#pragma once

#include <cstdint>

namespace audio {

class DcBlocker {
public:
    // A corner well below the lowest note a tune plays: a 30 Hz bass loses about 0.1 dB.
    static constexpr double cornerHz = 5.0;

    explicit DcBlocker(double sampleRateHz);

    // The chip starts from rest at 0, so nothing precedes the first note. The gain is 1 at high
    // frequencies, as a capacitor into a resistive load has.
    double step(double input) {
        output_ = gain_ * (input - previousInput_) + pole_ * output_;
        previousInput_ = input;
        return output_;
    }

private:
    double pole_;
    double gain_;
    double previousInput_ = 0.0;
    double output_ = 0.0;
};

}   // namespace audio

/*
 * Derives both filter coefficients; pole_ must stay declared before gain_, which reads it.
 */
#include "audio/DcBlocker.hpp"

#include <cmath>
#include <numbers>

namespace audio {

DcBlocker::DcBlocker(double sampleRateHz)
    : pole_(std::exp(-2.0 * std::numbers::pi * cornerHz / sampleRateHz)), gain_((1.0 + pole_) / 2.0) {}

}   // namespace audio

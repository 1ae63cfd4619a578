// Shared helpers for the chip tests: register setups written as lists, rendering, and measurements.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "opl2/Chip.hpp"

namespace opl2::testing {

using RegisterList = std::vector<std::pair<std::uint8_t, std::uint8_t>>;

constexpr double sampleRateHz = double{masterClockHz} / clocksPerSample;
// One envelope unit is 8/256 of an amplitude doubling (nominally 0.1875 dB).
constexpr double decibelsPerUnit = 20 * 0.30102999566398120 / 32;

// Writes a sample apart, as a card's port pauses space them: the chip takes some operator registers a
// sample after the others, so a voice's settings must not share a sample with its key-on. Ends after the
// sample in which the chip takes the last write, so that what is rendered next starts with the voice as
// written.
inline void writeAll(Chip& chip, const RegisterList& writes) {
    for (const auto& [reg, value] : writes) {
        chip.write(reg, value);
        std::int16_t discarded = 0;
        chip.generate(&discarded, 1);
    }
}

inline std::vector<std::int16_t> render(Chip& chip, std::size_t count) {
    std::vector<std::int16_t> samples(count);
    chip.generate(samples.data(), count);
    return samples;
}

// The tests' voices sound on a carrier beside a silent modulator. A modulator that never attacks stays in
// its attack stage, which keeps it in the mix, and a sine's silent second half reads -1; the half sine
// (waveform 1) makes it contribute exact zeros.
//
// A single audible carrier on channel 0 (additive connection, silent modulator): the plain sine the pitch,
// level and envelope tests start from. Keyed on with F-number 577, block 4 unless overwritten.
inline RegisterList plainCarrier() {
    return {{0x01, 0x20}, {0x20, 0x00}, {0x40, 0x3F}, {0x60, 0x00}, {0x80, 0x0F}, {0xE0, 0x01}, {0x23, 0x21},
            {0x43, 0x00}, {0x63, 0xF0}, {0x83, 0x0F}, {0xC0, 0x01}, {0xA0, 0x41}, {0xB0, 0x32}};
}

// Root-mean-square level in dB relative to a full-scale operator sine (peak 4084).
inline double levelDb(const std::vector<std::int16_t>& samples, std::size_t first, std::size_t count) {
    double sum = 0;
    for (std::size_t index = first; index < first + count; ++index)
        sum += static_cast<double>(samples[index]) * samples[index];
    const double rms = std::sqrt(sum / static_cast<double>(count));
    return 20 * std::log10(rms / (4084 / std::sqrt(2.0)));
}

// Frequency from the mean spacing of upward zero crossings (interpolated) over the given span.
inline double frequencyHz(const std::vector<std::int16_t>& samples, std::size_t first, std::size_t count) {
    double firstCrossing = -1, lastCrossing = -1;
    int crossings = 0;
    for (std::size_t index = first + 1; index < first + count; ++index) {
        const double before = samples[index - 1];
        const double after = samples[index];
        if (before < 0 && after >= 0) {
            const double at = static_cast<double>(index - 1) + (-before) / (after - before);
            if (firstCrossing < 0)
                firstCrossing = at;
            else
                ++crossings;
            lastCrossing = at;
        }
    }
    return crossings == 0 ? 0 : crossings * sampleRateHz / (lastCrossing - firstCrossing);
}

}   // namespace opl2::testing

namespace opl2::testing {

// A probe for the envelope: channel 0's carrier alone at F-number 512, block 7, MULT 4 steps its phase index
// by 256 per sample, so every odd sample after the key-on plays the wave's peak (index 256 or 768) and shows
// the attenuation directly. Block 7 gives a key scale of 3 without KSR (rate_lo 3) and 15 with it.
inline RegisterList envelopeProbe(std::uint8_t mode, std::uint8_t attackDecay, std::uint8_t sustainRelease) {
    return {{0x01, 0x20},
            {0x40, 0x3F},
            {0x60, 0x00},
            {0x80, 0x0F},
            {0xE0, 0x01},
            {0xC0, 0x01},
            {0x23, static_cast<std::uint8_t>(mode | 0x04)},
            {0x43, 0x00},
            {0x63, attackDecay},
            {0x83, sustainRelease},
            {0xA0, 0x00},
            {0xB0, 0x3E}};
}

// The attenuation in envelope units that a peak sample shows (exact near full level, within a unit at -40 dB).
inline int attenuationOfPeak(std::int16_t sample) {
    const int magnitude = sample < 0 ? ~sample : sample;
    if (magnitude == 0) return 511;
    return static_cast<int>(std::lround(-std::log2(magnitude / 4084.0) * 32));
}

// The attenuation shown by each peak sample (odd index) of a probe's output.
inline std::vector<int> peakAttenuations(const std::vector<std::int16_t>& samples) {
    std::vector<int> attenuations;
    for (std::size_t index = 1; index < samples.size(); index += 2)
        attenuations.push_back(attenuationOfPeak(samples[index]));
    return attenuations;
}

}   // namespace opl2::testing

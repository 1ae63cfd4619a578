// A plain model of the chip's rules, for the differential test: in every sample each operator's rates,
// phase step, attenuation and envelope are worked out again from the registers, with nothing cached and
// nothing skipped. Slow and short; it shares only the register file and the constant tables with the chip.
#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "opl2/Chip.hpp"

namespace opl2::testing {

class PlainChip {
public:
    void write(std::uint8_t reg, std::uint8_t value);
    std::int16_t sample();

private:
    struct PlainOperator {
        std::uint32_t phase = 0;   // 19 bits
        int level = maxLevel;
        EnvelopeStage stage = EnvelopeStage::release;
        int output = 0;
        int previousOutput = 0;
    };
    // What one operator plays in one sample, before the mix.
    struct Played {
        int output;
        bool heard;
    };

    // How one operator is played: its modulation, a phase index in place of its own, and whether its output
    // joins its feedback history.
    struct Input {
        int modulation = 0;
        bool overridePhase = false;
        unsigned phaseIndex = 0;
        bool feedsBack = true;
    };

    void land(std::uint8_t reg, std::uint8_t value);
    bool seesEarly(int op) const;
    int feedback(int op) const;
    std::uint32_t phaseStep(int op) const;
    bool keyed(int op) const;
    bool lateClocks(int op) const;
    int frequencyRegisterSet(int op) const;   // 0: the current A0h..B8h, 1: last sample's (the late operators)
    int fNumber(int op) const;
    int block(int op) const;
    Played play(int op, const Input& input);
    int melodicVoice(int channel);
    int switchingSample();
    void stepNoise(int steps);
    static unsigned metallic(unsigned hat, unsigned cymbal);
    int lateBassDrum();
    int hatAndTom(unsigned cymbalPhase);
    int lateSnareAndCymbal(unsigned hatPhase);
    void advance();

    Registers registers_;
    std::vector<std::pair<std::uint8_t, std::uint8_t>> queuedWrites_;   // made since the last sample, in order
    std::vector<std::pair<std::uint8_t, std::uint8_t>> heldWrites_;     // operator registers of the late slots
    std::uint8_t earlyRhythm_ = 0;                                      // the last BDh value written
    std::uint8_t earlySplit_ = 0;                                       // the last 08h value written
    std::array<std::uint8_t, 18> lastFrequency_{};   // A0h..A8h, B0h..B8h as they were in the last sample
    std::array<PlainOperator, operatorCount> ops_{};
    std::array<int, channelCount> heldCarrier_{};   // channels 6..8: the carrier's output for the next sample
    std::uint32_t sample_ = 0;
    std::uint32_t envelopeCounter_ = 1;
    std::uint32_t envelopeCarry_ = 0;
    int row_ = envelopeRowIndex(true, 0, 0);
    int lastRow_ = 0;
    int tremoloPosition_ = 1;
    int lastTremoloPosition_ = 0;
    int vibratoPosition_ = 0;
    int lastVibratoPosition_ = 0;
    std::uint32_t noise_ = 1;
    unsigned lastHatPhase_ = 0;
    unsigned lastCymbalPhase_ = 0;   // the cymbal's phase index when it last played in rhythm mode
};

}   // namespace opl2::testing

// The player run on a machine whose ports go nowhere: only the player's own state is looked at.
#include "PlayThrough.hpp"

#include <cmath>

#include "music/ModuleFormat.hpp"
#include "music/OplRegisters.hpp"
#include "platform/QuietPlatform.hpp"

namespace tunec {
namespace {

// One object fills both machine roles that startModule asks for. Yielding a frame does nothing, as
// there is no display to serve.
class DeafMachine final : public platform::QuietPlatform, public music::DisplayYield {
public:
    void yieldFrame() override {}
};

DeafMachine machine;   // holds nothing that a run could leave behind

constexpr int semitonesPerOctave = 12;
constexpr double centsPerOctave = 1200;

// The frequency of a pitch on the chip's scale, in units of F-number × 2^block.
double pitchFrequency(std::uint16_t pitch) {
    // A pitch counts F-number steps upward, block after block. With 344 steps a block, pitch 700
    // is block 2, step 12, so its frequency is (lowestFnumber + 12) × 4.
    const int block = pitch / music::pitchStepsPerBlock;
    const int fnumber = pitch % music::pitchStepsPerBlock + music::lowestFnumber;
    return std::ldexp(static_cast<double>(fnumber), block);
}

double semitoneFrequency(int semitone) {
    // The note table runs from C# up to C, so a C belongs to the octave below its scientific one.
    // Semitone 48 (C4) takes the last entry in octave 3, and 49 (C#4) the first in octave 4.
    const bool c = semitone % semitonesPerOctave == 0;
    const int octave = c ? semitone / semitonesPerOctave - 1 : semitone / semitonesPerOctave;
    const int note = c ? semitonesPerOctave : semitone % semitonesPerOctave;
    return std::ldexp(static_cast<double>(music::noteTable[static_cast<std::size_t>(note - 1)]), octave);
}

}   // namespace

PlayThrough::PlayThrough(std::span<const std::uint8_t> module) {
    music::startModule(player_, {module.data(), static_cast<std::uint32_t>(module.size())}, machine, machine);
}

PlayThrough::Next PlayThrough::next() const {
    // A new line starts only when the countdown has reached 0. On other ticks lineTick is false
    // and the pattern and line mean nothing.
    if (player_.speedCountdown != 0) return {};
    std::uint8_t pattern = 0;
    music::readByte(player_.module, player_.orderList + player_.orderPosition, pattern);
    return {true, pattern, player_.line};
}

music::TickReport PlayThrough::tick() { return music::playerTick(player_, machine); }

double pitchCents(std::uint16_t pitch, int semitone) {
    return centsPerOctave * std::log2(pitchFrequency(pitch) / semitoneFrequency(semitone));
}

double soundingCents(const music::ChannelState& state, int semitone) {
    // The F-number's low eight bits have a register of their own; its two high bits share keyBlock
    // with the block above them. With fnumLow 65 and keyBlock 0x32, the F-number is 65 + 512 = 577
    // and the block is 4.
    const int fnumber = state.fnumLow + 256 * (state.keyBlock & music::fnumberHighMask);
    const int block = (state.keyBlock >> 2) & music::blockMask;
    return centsPerOctave * std::log2(std::ldexp(static_cast<double>(fnumber), block) / semitoneFrequency(semitone));
}

double centsBetween(std::uint16_t pitch, std::uint16_t reference) {
    return centsPerOctave * std::log2(pitchFrequency(pitch) / pitchFrequency(reference));
}

// Counts semitones from C#0, the table's first note, and rounds to the nearest. Twice that
// frequency is 12 semitones up, so the result is 13, C#1.
int nearestSemitone(std::uint16_t pitch) {
    const double frequency = pitchFrequency(pitch);
    const double fromCsharp0 = semitonesPerOctave * std::log2(frequency / semitoneFrequency(1));
    return 1 + static_cast<int>(std::lround(fromCsharp0));
}

}   // namespace tunec

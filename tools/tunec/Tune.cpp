// Register packing of instruments and the tune's look-ups by name.
#include "Tune.hpp"

#include <algorithm>

#include "Lexing.hpp"

namespace tunec {
namespace {

// Four flags sit above a four-bit multiplier code: tremolo and ksr with code 2 give 0x92. A code
// above 15 would spill into the flags.
std::uint8_t characterByte(const Operator& op) {
    return static_cast<std::uint8_t>((op.tremolo ? 0x80 : 0) | (op.vibrato ? 0x40 : 0) | (op.sustained ? 0x20 : 0) |
                                     (op.ksr ? 0x10 : 0) | op.multiplierCode);
}
// The level has the low six bits: kslCode 2 with level 10 gives 0x8A.
std::uint8_t levelByte(const Operator& op) { return static_cast<std::uint8_t>(op.kslCode << 6 | op.level); }
// Two four-bit rates share a byte: attack 15 with decay 4 gives 0xF4.
std::uint8_t attackDecayByte(const Operator& op) { return static_cast<std::uint8_t>(op.attack << 4 | op.decay); }
std::uint8_t sustainReleaseByte(const Operator& op) { return static_cast<std::uint8_t>(op.sustain << 4 | op.release); }

std::string faultList(const std::string& file, std::vector<CompileError>& faults) {
    // Sorts the caller's vector in place; being stable, it keeps faults on the same line in the
    // order they were found.
    std::stable_sort(faults.begin(), faults.end(),
                     [](const CompileError& a, const CompileError& b) { return a.line < b.line; });
    std::string text;
    for (std::size_t i = 0; i < std::min(faults.size(), shownFaults); ++i)
        text += (i == 0 ? "" : "\n") + std::string(faults[i].what());
    // 23 faults show 20 and then "and 3 more faults". Only the file name needs visibleText here,
    // as the messages went through it when they were made.
    if (faults.size() > shownFaults)
        text += "\n" + visibleText(file) + ": and " + std::to_string(faults.size() - shownFaults) + " more faults";
    return text;
}

}   // namespace

// The base class is initialised first, and faultList sorts the faults there, so front() is then
// the one with the lowest line.
CompileError::CompileError(const std::string& file, std::vector<CompileError> faults)
    : std::runtime_error(faultList(file, faults)), line(faults.empty() ? 0 : faults.front().line) {}

std::string visibleText(const std::string& text) {
    constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        // Through unsigned char, UTF-8 bytes of 0x80 and above pass unchanged; a signed char would
        // make them negative and have them escaped.
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7F) {
            out += c;
        } else {
            out += {'\\', 'x', digits[byte >> 4], digits[byte & 0x0F]};
        }
    }
    return out;
}

std::string noteName(int semitone, Spelling spelling) {
    static constexpr std::array<const char*, 12> sharps{"C",  "C#", "D",  "D#", "E",  "F",
                                                        "F#", "G",  "G#", "A",  "A#", "B"};
    static constexpr std::array<const char*, 12> flats{"C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B"};
    // Division rounded down, so that notes below octave 0 come out right: -1 and -12 give -1, and
    // -13 gives -2.
    auto octaves = [](int semitones) { return semitones >= 0 ? semitones / 12 : -((11 - semitones) / 12); };
    if (spelling.letter >= 'A' && spelling.letter <= 'G') {
        // Takes letter and accidental off again; a multiple of 12 means the spelling fits the
        // pitch. For 96 spelt B#, 96 - 11 - 1 = 84, which is octave 7. A spelling that does not
        // fit lends only its accidental, below.
        const int fromWritten = semitone - letterPitchClass(spelling.letter) - spelling.accidental;
        if (fromWritten % 12 == 0)
            return spelling.letter +
                   std::string(spelling.accidental > 0   ? "#"
                               : spelling.accidental < 0 ? "b"
                                                         : "") +
                   std::to_string(octaves(fromWritten));
    }
    return std::string((
               spelling.accidental < 0 ? flats : sharps)[static_cast<std::size_t>(semitone - 12 * octaves(semitone))]) +
           std::to_string(octaves(semitone));
}

// Each pair has the carrier before the modulator. The ninth byte holds the feedback above the
// additive bit: feedback 3 with additive gives 7.
std::array<std::uint8_t, 11> Instrument::registerBytes() const {
    return {characterByte(carrier),
            characterByte(modulator),
            levelByte(carrier),
            levelByte(modulator),
            attackDecayByte(carrier),
            attackDecayByte(modulator),
            sustainReleaseByte(carrier),
            sustainReleaseByte(modulator),
            static_cast<std::uint8_t>(feedback << 1 | (additive ? 1 : 0)),
            carrier.waveform,
            modulator.waveform};
}

// The pointer leads into the vector, so it holds only until an instrument is added; null means
// there is no such name.
const Instrument* Tune::findInstrument(const std::string& name) const {
    auto it = std::find_if(instruments.begin(), instruments.end(), [&](const Instrument& i) { return i.name == name; });
    return it == instruments.end() ? nullptr : &*it;
}

// As with instruments, adding a pattern can invalidate the pointer.
const Pattern* Tune::findPattern(const std::string& name) const {
    auto it = std::find_if(patterns.begin(), patterns.end(), [&](const Pattern& p) { return p.name == name; });
    return it == patterns.end() ? nullptr : &*it;
}

// Line and kind must both match, so a line that means one kind still gets its other warnings.
bool Tune::isIntended(const Warning& warning) const {
    auto it = intended.find(warning.line);
    return it != intended.end() && it->second.count(warning.kind) != 0;
}

}   // namespace tunec

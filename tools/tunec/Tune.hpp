// The tune as the compiler understands it: instruments, channels, patterns of per-line entries
// and the order list. Built by the parser, turned into module bytes by the writer.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "music/EffectNumbers.hpp"
#include "music/ModuleFormat.hpp"
#include "music/PlayerRules.hpp"
#include "music/PlayerState.hpp"

namespace tunec {

constexpr int channelCount = music::channelCount;
constexpr int patternLines = music::linesPerPattern;
constexpr int maxInstruments = music::instrumentCount;
constexpr int maxPatterns = music::patternCount;
constexpr int maxOrderLength = music::longestOrderLength;

// The text with its control bytes written as \xHH, so that a line quoting a source shows them
// rather than handing them to the terminal.
std::string visibleText(const std::string& text);

// How the source wrote a note: its letter and accidental. A pitch the source did not write as
// such (a transposed macro's note, a pitch a slide reached) takes the accidental of the note it
// came from, so a tune written in flats reads in flats.
struct Spelling {
    char letter = 0;              // 'A'..'G'; 0 for a note not written by name
    std::int8_t accidental = 0;   // -1 flat, +1 sharp
};

// A semitone (12 × scientific octave + pitch class, C = 0) by its name: 49 is C#4, or Db4 spelt
// with a flat. A spelling of the same pitch class names it as written: 96 spelt B#7 is B#7.
std::string noteName(int semitone, Spelling spelling = {});

// A fault in a source, reported as "file:line: message".
struct CompileError : std::runtime_error {
    CompileError(std::string file, int at, const std::string& message)
        : std::runtime_error(visibleText(file + ":" + std::to_string(at) + ": " + message)), line(at) {}
    // Every fault found in one source, one a line in file-line order: the first shownFaults of
    // them, then how many more there are. Its line is the first fault's.
    CompileError(const std::string& file, std::vector<CompileError> faults);
    int line = 0;
};

constexpr std::size_t shownFaults = 20;

// Something a source probably does not mean, reported as "file:line: warning: message [kind]".
// A note line that ends with "intended KIND..." says it is meant, and the warning is not given.
struct Warning {
    std::string kind;   // one of warningKinds
    int line = 0;
    std::string message;
};

inline const std::set<std::string> warningKinds{"blips", "rings", "rub", "restart", "groove", "off-pitch"};

struct Operator {
    std::uint8_t multiplierCode = 1;   // chip code, from the factor written in the source
    std::uint8_t level = 0;            // attenuation, 0.75 dB a step
    std::uint8_t attack = 0;
    std::uint8_t decay = 0;
    std::uint8_t sustain = 0;
    std::uint8_t release = 0;
    std::uint8_t kslCode = 0;
    std::uint8_t waveform = 0;
    bool tremolo = false;
    bool vibrato = false;
    bool sustained = false;
    bool ksr = false;
};

struct Instrument {
    std::string name;
    int sourceLine = 0;
    Operator modulator;
    Operator carrier;
    std::uint8_t feedback = 0;
    bool additive = false;

    // The eleven register bytes in the order the module stores them.
    std::array<std::uint8_t, 11> registerBytes() const;
};

// Effect numbers of the module format, as the player reads them.
namespace effect = music::effect;

// One channel's event on one line.
struct Entry {
    enum class Kind { effectOnly, note, keyOff };
    Kind kind = Kind::effectOnly;
    int semitone = 0;         // notes: 12 × scientific octave + pitch class (C = 0)
    Spelling spelling;        // notes: as the source wrote the note this one comes from
    std::string instrument;   // empty: the entry names no instrument
    std::uint8_t effect = effect::none;
    std::uint8_t parameter = 0;
    int sourceLine = 0;
    bool carried = false;   // a glide's continuation the compiler added, kept only where the glide needs it
};

struct Pattern {
    std::string name;
    int sourceLine = 0;
    int length = patternLines;                               // lines played before the next order entry
    std::array<std::map<int, Entry>, channelCount> tracks;   // by line number
    std::array<bool, channelCount> written{};                // channel given in this pattern's own text
};

struct Channel {
    std::string name;
    std::string instrument;   // the instrument notes use until a track picks another
    std::string role;         // bass, harmony, lead, echo, drums, effects (for the review report)
    int echoSource = -1;      // echo: a delayed, softer copy of another channel
    int echoDelay = 0;
    int echoSoften = 0;
    int echoDarken = 0;
};

struct Tune {
    std::string file;
    std::string title;
    int speed = 6;
    std::vector<int> groove;           // speeds of successive lines, repeating: a swing
    int beatLines = 4;                 // lines a beat: what the off-pitch warning and the review's tempo count in
    std::vector<std::string> verses;   // patterns the review measures the other sections' loudness against
    std::optional<std::string> description;
    std::vector<Instrument> instruments;
    std::array<Channel, channelCount> channels;
    std::vector<Pattern> patterns;
    std::vector<std::string> order;
    int orderSourceLine = 0;
    std::vector<Warning> warnings;                   // found while parsing
    std::map<int, std::set<std::string>> intended;   // source line: the warning kinds it means

    // Whether a warning is for something its line says is meant.
    bool isIntended(const Warning& warning) const;

    const Instrument* findInstrument(const std::string& name) const;
    const Pattern* findPattern(const std::string& name) const;
};

}   // namespace tunec

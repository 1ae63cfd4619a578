// The piano roll's colours: one a channel, shaded by loudness, and those of its background, its
// lines and its lettering.
#pragma once

#include <array>
#include <cstdint>

#include "audio/NoteDecoder.hpp"

namespace audio {

namespace roll {

struct Rgb {
    std::uint8_t r, g, b;
};
constexpr Rgb background{14, 14, 22};
constexpr Rgb laneBackground{20, 20, 32};
// The lines, faintest first: each C across, then down the roll each beat, bar and pattern start.
constexpr Rgb octaveLine{34, 34, 50};
constexpr Rgb beatLine{54, 54, 74};
constexpr Rgb barLine{95, 95, 118};
constexpr Rgb patternLine{165, 165, 190};
constexpr Rgb lettering{215, 215, 225};
constexpr Rgb labelLettering{125, 125, 150};   // the names of the Cs and of the drum lanes
// The kinds of line down a column, each drawn over the fainter: none, a beat, a bar, a pattern's start.
constexpr std::uint8_t columnBeat = 1, columnBar = 2, columnPattern = 3;
constexpr std::array<Rgb, 4> columnLines{background, beatLine, barLine, patternLine};

// A colour halfway to white: a struck note's first column.
Rgb brighter(Rgb c);
Rgb colourOf(int channel);
// A note's colour at a loudness: full, or mixed towards the background.
Rgb shaded(Rgb c, Loudness loudness);

}   // namespace roll

// The colour channel n is drawn in at a loudness: red, green, blue.
std::array<std::uint8_t, 3> rollColour(int channel, Loudness loudness = Loudness::full);
// The colour of the line drawn down the roll at a beat (1), a bar (2) or a pattern's start (3).
std::array<std::uint8_t, 3> rollLineColour(int kind);

}   // namespace audio

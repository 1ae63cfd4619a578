// The piano roll's lettering: the legend along the top, a header at each pattern's start, and the
// names of the Cs and of the drum lanes at the left and after each pattern's start.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "audio/RollPicture.hpp"

namespace audio::roll {

// A channel that played, as the legend shows it: its number and name.
struct LegendEntry {
    int channel;
    std::string label;
};
// The legend's entries for the channels `played` (bit n for channel n), by channel.
std::vector<LegendEntry> legendOf(std::uint16_t played, const std::array<std::string, rollChannels>& names);
// The width of a picture that holds the legend.
int legendWidth(const std::vector<LegendEntry>& legend);
// Each entry's colour (a square, or for a drum channel its lane's mark, `laneOf` by channel) and label.
void drawLegend(Picture& picture, const std::vector<LegendEntry>& legend, std::uint16_t drums,
                const std::array<int, rollChannels>& laneOf);

// What the labels at the left and at each pattern's start are drawn from.
struct LabelPlan {
    const std::vector<std::uint8_t>& columns;       // the lines down the roll, by column
    const std::vector<std::uint16_t>& positions;    // the order position of each pattern start
    const std::vector<std::string>& patternNames;   // by order position
    double pixelsPerTick;
    int lowSemitone, highSemitone;
    std::vector<int> played;   // the channels that played
    std::vector<int> lanes;    // the drum lanes' channels, top first
    int stripTop;
    const std::array<std::string, rollChannels>& names;   // the channels' names, by channel
};
// Each pattern's header (its order position, name and start time, and the number of each channel
// that plays in its colour: the legend again, in short), and at the left and at each pattern's
// start the name of each C over its line and each drum lane's channel, under the notes.
void drawLabels(Picture& picture, const LabelPlan& plan);

}   // namespace audio::roll

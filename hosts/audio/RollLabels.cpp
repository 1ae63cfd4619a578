/*
 * Letters the piano-roll picture from its pixel layout. For the legend, channel bits become
 * entries, the entries give the picture's least width, and drawing walks them by the same steps,
 * so width and drawing must change together. The other labels take two passes: one over the
 * columns picks places far enough apart, the next fills each with what fits. The notes must be
 * drawn first, since the names beside them go only over plain pixels.
 */
#include "audio/RollLabels.hpp"

#include "platform/RetraceTiming.hpp"
#include "show/TickRate.hpp"

namespace audio::roll {

namespace {

// Labels at a pattern's start stand this far right of its line, and one closer than this to the
// last is left out.
constexpr int labelInset = 3;
constexpr int closestLabels = 24;
constexpr int swatchGap = 3, entryGap = 10;

// Minutes and seconds, as "1:05".
std::string clockOf(double seconds) {
    // The fraction is cut, not rounded: 65.9 gives 65, then 1 and 5, so "1:05". Minutes run on
    // past an hour, 3600 giving "60:00".
    const auto whole = static_cast<long>(seconds);
    const long second = whole % 60;
    return std::to_string(whole / 60) + (second < 10 ? ":0" : ":") + std::to_string(second);
}

}   // namespace

std::vector<LegendEntry> legendOf(std::uint16_t played, const std::array<std::string, rollChannels>& names) {
    std::vector<LegendEntry> legend;
    for (int channel = 0; channel < rollChannels; ++channel) {
        if ((played >> channel & 1) == 0) continue;
        const std::string& name = names[static_cast<std::size_t>(channel)];
        legend.push_back({channel, std::to_string(channel) + (name.empty() ? "" : " " + name)});
    }
    return legend;
}

int legendWidth(const std::vector<LegendEntry>& legend) {
    int right = margin;
    for (const LegendEntry& entry : legend)
        right += letterRows + swatchGap + static_cast<int>(entry.label.size()) * letterColumns + entryGap;
    // The last entry has no neighbour, so its gap gives way to the right margin.
    return right - entryGap + margin;
}

void drawLegend(Picture& picture, const std::vector<LegendEntry>& legend, std::uint16_t drums,
                const std::array<int, rollChannels>& laneOf) {
    int x = margin;
    for (const LegendEntry& entry : legend) {
        if ((drums >> entry.channel & 1) != 0) {
            picture.mark(x, margin + letterRows / 2, laneOf[static_cast<std::size_t>(entry.channel)],
                         colourOf(entry.channel));
        } else {
            for (int dy = 0; dy < letterRows; ++dy) {
                for (int dx = 0; dx < letterRows; ++dx) picture.put(x + dx, margin + dy, colourOf(entry.channel));
            }
        }
        x = picture.text(x + letterRows + swatchGap, margin, entry.label, lettering) + entryGap;
    }
}

void drawLabels(Picture& picture, const LabelPlan& plan) {
    const int width = static_cast<int>(plan.columns.size());
    std::vector<int> starts;
    for (int x = 0; x < width; ++x) {
        if (plan.columns[static_cast<std::size_t>(x)] != columnPattern) continue;
        for (int y = headerTop - 1; y < notesTop; ++y) picture.put(x, y, patternLine);
        // Measured from the last start kept, not the last seen: of starts at 10, 30 and 40, 30 is
        // dropped for being 20 from 10, and 40 is kept.
        if (starts.empty() || x - starts.back() >= closestLabels) starts.push_back(x);
    }
    std::vector<int> places = starts;
    // A place at the left edge is added when no start lies before column 30. Its text begins at
    // margin, and its column is no pattern start, so it gets names but no header.
    if (starts.empty() || starts.front() >= margin + closestLabels) places.insert(places.begin(), margin - labelInset);
    for (std::size_t n = 0; n < places.size(); ++n) {
        const int x = places[n] + labelInset;
        // Places 24 apart leave 24 - 3 - 3 = 18 pixels: one inset after the line and one before
        // the next.
        const int room = (n + 1 < places.size() ? places[n + 1] : width) - x - labelInset;
        if (plan.columns[static_cast<std::size_t>(places[n])] == columnPattern) {
            const std::uint16_t position = plan.positions[static_cast<std::size_t>(places[n])];
            const std::string name = position < plan.patternNames.size() ? plan.patternNames[position] : std::string();
            const double seconds =
                (places[n] - margin) / plan.pixelsPerTick * show::retracesPerPlayerTick / platform::retraceRateHz;
            // The name in parentheses, so that one like "f3" does not read as a pitch.
            std::string header =
                std::to_string(position) + (name.empty() ? "" : " (" + name + ")") + " " + clockOf(seconds);
            // Too wide a header shrinks to the position alone, and if that does not fit either,
            // nothing is drawn.
            if (widthOf(header) > room) header = std::to_string(position);
            if (widthOf(header) <= room) {
                int after = picture.text(x, headerTop, header, lettering) + letterColumns;
                if (after + static_cast<int>(plan.played.size()) * letterColumns <= x + room) {
                    for (const int channel : plan.played)
                        after = picture.text(after, headerTop, std::to_string(channel), colourOf(channel));
                }
            }
        }
        if (room < 2 * letterColumns) continue;
        // Names sit above their line. A C at highSemitone has its line at notesTop, and its name
        // would reach into the header band, so the top two semitones are left out.
        for (int semitone = plan.highSemitone - 2; semitone >= plan.lowSemitone; --semitone) {
            if (semitone % 12 != 0) continue;
            const int line = notesTop + (plan.highSemitone - semitone) * pixelsPerSemitone;
            // Semitone 60 gives 60 / 12 - 1 = 4, so "C4".
            const std::string octave = std::to_string(semitone / 12 - 1);
            picture.text(x, line - letterRows - 1, "C" + octave, labelLettering, true);
        }
        for (std::size_t lane = 0; lane < plan.lanes.size(); ++lane) {
            const int channel = plan.lanes[lane];
            const std::string& name = plan.names[static_cast<std::size_t>(channel)];
            const std::string label = name.empty() || widthOf(name) > room ? std::to_string(channel) : name;
            picture.text(x, plan.stripTop + static_cast<int>(lane) * laneStep, label, labelLettering, true);
        }
    }
}

}   // namespace audio::roll

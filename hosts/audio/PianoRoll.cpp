/*
 * Draws a tune's notes and drum hits as a picture in two steps. While the tune runs, the decoder's
 * callbacks paint each finished note on a canvas of packed pixels and each hit in a lane of its
 * channel. Which channels are drums may be known only once their hits are tallied, so both forms
 * are kept for every channel, and image() chooses between them. The colours, the pitch range and
 * the overlaps are settled there too, so the notes must have ended before it is called.
 */
#include "audio/PianoRoll.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>

#include "audio/RollLabels.hpp"
#include "audio/RollPicture.hpp"
#include "common/Png.hpp"

namespace audio {

using namespace roll;

namespace {

constexpr int noteHeight = 3;
constexpr double widestImage = 16'000;
constexpr double mostPixelsPerTick = 2;
// The canvas spans every pitch the chip can sound.
constexpr int canvasRows = (rollTopSemitone - rollBottomSemitone) * pixelsPerSemitone + noteHeight;
// The pitches drawn at least: three octaves, C3 to C6.
constexpr double fewestLowest = 48, fewestHighest = 84;
constexpr int soundingGap = 2;   // the columns left plain before a mark after a sounding line
constexpr int stripGap = 4;

// Canvas pixels: bits 2n and 2n + 1 the loudness channel n is drawn at there; the top bits 1 + the
// channel of a struck edge.
constexpr int edgeShift = 28;
// A full-loudness struck edge of channel 4 reads 5 << 28 | 3 << 8. Nine channels take bits 0 to
// 17, clear of the edge's field.
constexpr std::uint32_t loudnessMask = 3;
int loudnessShift(int channel) { return 2 * channel; }

// The order matters: where hits meet in one column the greater value stays, so a sounding line
// never hides a strike.
constexpr std::uint8_t hitSounding = 1, hitStruck = 2;

// The canvas row of a semitone's centre line.
int canvasRowOf(double semitone) {
    // The half height puts the top semitone's centre on row 1, so that its three-pixel bar just
    // fits rows 0 to 2.
    return static_cast<int>(std::lround((rollTopSemitone - semitone) * pixelsPerSemitone)) + noteHeight / 2;
}

// The channels (bit n for channel n) whose tallies pass `test`.
template <class Test>
std::uint16_t channelsWhere(const std::array<DrumTally, rollChannels>& tallies, Test test) {
    std::uint16_t channels = 0;
    for (int channel = 0; channel < rollChannels; ++channel) {
        if (test(tallies[static_cast<std::size_t>(channel)]))
            channels = static_cast<std::uint16_t>(channels | 1u << channel);
    }
    return channels;
}

}   // namespace

// A tune of 4,000 ticks is drawn at the cap of 2 pixels a tick; one of 32,000 ticks gets 0.5,
// which makes 16,000 columns and the margins. An empty tune counts as one tick, to avoid dividing
// by zero. The decoder's callbacks hold `this`, so the roll must stay where it was built.
PianoRoll::PianoRoll(std::uint64_t endTick, std::uint64_t clockHz, bool listening)
    : endTick_(endTick),
      pixelsPerTick_(
          std::min(mostPixelsPerTick, widestImage / static_cast<double>(std::max<std::uint64_t>(endTick, 1)))),
      width_(static_cast<int>(std::ceil(static_cast<double>(endTick) * pixelsPerTick_)) + 2 * margin),
      decoder_([this](const RollNote& note) { draw(note); }, clockHz, listening,
               [this](const RollHit& hit) { mark(hit); }),
      rows_(canvasRows),
      columns_(static_cast<std::size_t>(width_), 0),
      positions_(static_cast<std::size_t>(width_), 0) {
    // Started at the opposite ends, so that the first note sets both, and a channel without notes
    // does not widen the picture's range.
    lowest_.fill(rollTopSemitone);
    highest_.fill(rollBottomSemitone);
}

int PianoRoll::xOf(std::uint64_t tick) const {
    return margin + static_cast<int>(std::lround(static_cast<double>(tick) * pixelsPerTick_));
}

void PianoRoll::nameChannels(const std::vector<std::string>& names) {
    for (std::size_t channel = 0; channel < names.size() && channel < names_.size(); ++channel)
        names_[channel] = names[channel];
}

void PianoRoll::markLine(std::uint64_t tick, std::uint32_t line, std::optional<std::uint16_t> patternAt) {
    const int x = xOf(tick);
    if (x >= width_) return;
    if (patternAt) positions_[static_cast<std::size_t>(x)] = *patternAt;
    // A metre of 0 lines means no such mark, and is tested first because the remainder by 0 is
    // undefined.
    const auto every = [line](std::uint32_t lines) { return lines != 0 && line % lines == 0; };
    const std::uint8_t kind = patternAt                 ? columnPattern
                              : every(metre_.barLines)  ? columnBar
                              : every(metre_.beatLines) ? columnBeat
                                                        : 0;
    std::uint8_t& column = columns_[static_cast<std::size_t>(x)];
    // Below one pixel a tick several lines can share a column; the greatest kind stays, whatever
    // order they come in.
    column = std::max(column, kind);
}

// Adds one stretch to the canvas without disturbing the other channels' bits. However short the
// stretch, it takes at least one column, unless it lies past the right edge.
void PianoRoll::draw(const RollNote& note) {
    const auto channel = static_cast<std::size_t>(note.channel);
    // Widened to whole semitones: a note at 60.4 makes the range reach from 60 to 61.
    lowest_[channel] = std::min(lowest_[channel], std::floor(note.semitone));
    highest_[channel] = std::max(highest_[channel], std::ceil(note.semitone));
    // A tail is drawn a pixel thin, on the note's centre line, and dim.
    const Loudness loudness = note.tail ? std::min(note.loudness, Loudness::quiet) : note.loudness;
    const std::uint32_t drawn = std::uint32_t{static_cast<std::uint8_t>(loudness)} << loudnessShift(note.channel);
    // Channel + 1, so that 0 can mean no struck edge.
    const std::uint32_t edge = static_cast<std::uint32_t>(note.channel + 1) << edgeShift;
    // A note stops a pixel short, so that the next struck note stands apart; a slide or a release
    // runs on without a gap.
    const int x0 = xOf(note.start), x1 = std::min(std::max(xOf(note.end) - (note.continued ? 0 : 1), x0 + 1), width_);
    const int thickness = note.tail ? 1 : noteHeight;
    const int y0 = canvasRowOf(note.semitone) - thickness / 2;
    for (int y = std::max(y0, 0); y < std::min(y0 + thickness, canvasRows); ++y) {
        std::vector<std::uint32_t>& row = rows_[static_cast<std::size_t>(y)];
        // Rows are allocated when a note first touches them, as most pitches of the full canvas
        // may never sound; image() takes an empty row as blank.
        if (row.empty()) row.resize(static_cast<std::size_t>(width_), 0);
        for (int x = x0; x < x1; ++x) {
            // Where two stretches of the channel meet, the louder shows.
            std::uint32_t& pixel = row[static_cast<std::size_t>(x)];
            // Shifts bind tighter than &, so this picks out the channel's own two bits. With
            // channel 2 quiet there (16) and full drawn over it (48), the pixel keeps 48.
            const std::uint32_t was = pixel & loudnessMask << loudnessShift(note.channel);
            pixel = (pixel & ~was) | std::max(was, drawn);
        }
        if (note.struck && x0 < width_) {
            std::uint32_t& first = row[static_cast<std::size_t>(x0)];
            // The old edge is cleared first, so where several channels strike at one pixel the
            // last one drawn owns it.
            first = (first & ((1u << edgeShift) - 1)) | edge;
        }
    }
}

void PianoRoll::mark(const RollHit& hit) {
    const auto channel = static_cast<std::size_t>(hit.channel);
    tallies_[channel].add(hit);
    std::vector<std::uint8_t>& lane = hitColumns_[channel];
    if (lane.empty()) lane.resize(static_cast<std::size_t>(width_), 0);
    // The strike is held to the last column, so a hit at the very end still shows.
    const int x0 = std::min(xOf(hit.start), width_ - 1), x1 = std::min(xOf(hit.end), width_);
    for (int x = x0 + 1; x < x1; ++x) {
        std::uint8_t& column = lane[static_cast<std::size_t>(x)];
        column = std::max(column, hitSounding);
    }
    lane[static_cast<std::size_t>(x0)] = hitStruck;
}

std::uint16_t PianoRoll::drumChannels() const {
    // A set of drums given from outside overrides the guess from the tallies.
    if (drumsGiven_) return *drumsGiven_;
    return channelsWhere(tallies_, [](const DrumTally& tally) { return tally.drums(); });
}

std::vector<std::uint8_t> PianoRoll::png() const {
    const Image picture = image();
    return common::encodePng(picture.width, picture.height, picture.rgb);
}

PianoRoll::Image PianoRoll::image() const {
    const std::uint16_t drums = drumChannels();
    const auto isDrum = [drums](int channel) { return (drums >> channel & 1) != 0; };
    double lowest = fewestLowest, highest = fewestHighest;
    std::vector<int> lanes;
    std::array<int, rollChannels> laneOf{};
    for (int channel = 0; channel < rollChannels; ++channel) {
        if (isDrum(channel)) {
            laneOf[static_cast<std::size_t>(channel)] = static_cast<int>(lanes.size());
            // A drum channel that was never hit gets no lane, and its pitches, skipped below, do
            // not stretch the note range.
            if (!hitColumns_[static_cast<std::size_t>(channel)].empty()) lanes.push_back(channel);
            continue;
        }
        lowest = std::min(lowest, lowest_[static_cast<std::size_t>(channel)]);
        highest = std::max(highest, highest_[static_cast<std::size_t>(channel)]);
    }
    // One semitone of room on either side: the least range of 48 to 84 is drawn from 47 to 85.
    const int lowSemitone = static_cast<int>(lowest) - 1, highSemitone = static_cast<int>(highest) + 1;
    const int notesHeight = (highSemitone - lowSemitone) * pixelsPerSemitone;
    const int stripTop = notesTop + notesHeight + (lanes.empty() ? 0 : stripGap);
    // The last lane needs no gap after it, so one gap is taken off again.
    const int height = stripTop + static_cast<int>(lanes.size()) * laneStep - (lanes.empty() ? 0 : laneGap) + margin;

    // The picture is at least as wide as the legend.
    const std::vector<LegendEntry> legend =
        legendOf(channelsWhere(tallies_, [](const DrumTally& tally) { return tally.any(); }), names_);
    // The canvas and the columns are only width_ wide, so the loops below stop there even where
    // the legend makes the picture wider.
    Picture picture(std::max(width_, legendWidth(legend)), height);
    const auto columnColour = [this](int x, Rgb plain) {
        const std::uint8_t line = columns_[static_cast<std::size_t>(x)];
        return line == 0 ? plain : columnLines[line];
    };

    // Image row y of the notes shows canvas row y + offset: the top semitone's line lies at notesTop.
    const int offset = canvasRowOf(highSemitone) - notesTop;
    for (int y = notesTop; y < stripTop; ++y) {
        const int fromTop = y - notesTop;
        const int semitone = highSemitone - fromTop / pixelsPerSemitone;
        // Multiples of 12 are the Cs, 60 being middle C. The test against lowSemitone keeps a line
        // out of the gap above the lanes, which this loop paints as well.
        const bool octave = fromTop % pixelsPerSemitone == 0 && semitone >= lowSemitone && semitone % 12 == 0;
        const int canvasRow = y + offset;
        // A canvas row outside the range or never drawn on gives no notes, and its pixels then
        // read as 0.
        const std::vector<std::uint32_t>* notes =
            canvasRow >= 0 && canvasRow < canvasRows && !rows_[static_cast<std::size_t>(canvasRow)].empty()
                ? &rows_[static_cast<std::size_t>(canvasRow)]
                : nullptr;
        for (int x = 0; x < width_; ++x) {
            Rgb colour = columnColour(x, octave ? octaveLine : background);
            const std::uint32_t pixel = notes != nullptr ? (*notes)[static_cast<std::size_t>(x)] : 0;
            const auto loudnessOf = [pixel](int channel) {
                return static_cast<Loudness>(pixel >> loudnessShift(channel) & loudnessMask);
            };
            unsigned shown = 0;
            for (int channel = 0; channel < rollChannels; ++channel) {
                // Drums are left out here, since their hits show in the lanes instead.
                if (!isDrum(channel) && loudnessOf(channel) != Loudness::silent) shown |= 1u << channel;
            }
            if (shown != 0) {
                // Where notes of several channels overlap they take the rows in turn, so each shows.
                int turn = canvasRow % std::popcount(shown), channel = 0;
                // With channels 1 and 4 overlapping, the count is 2: even canvas rows give turn 0
                // and show channel 1, odd rows give turn 1 and show channel 4. The turn is always
                // below the number of set bits, so the search ends.
                for (;; ++channel) {
                    if ((shown >> channel & 1) != 0 && turn-- == 0) break;
                }
                const Rgb shade = shaded(colourOf(channel), loudnessOf(channel));
                // Brightened only where the channel shown on this row is the one struck; no edge
                // gives -1, which matches no channel.
                colour = static_cast<int>(pixel >> edgeShift) - 1 == channel ? brighter(shade) : shade;
            }
            picture.put(x, y, colour);
        }
    }

    for (std::size_t lane = 0; lane < lanes.size(); ++lane) {
        const int channel = lanes[lane];
        const std::vector<std::uint8_t>& hits = hitColumns_[static_cast<std::size_t>(channel)];
        const int top = stripTop + static_cast<int>(lane) * laneStep, centre = top + laneCentre;
        const auto sounding = [&hits, this](int x) {
            if (hits[static_cast<std::size_t>(x)] != hitSounding) return false;
            // Looks ahead to leave a gap before the next strike: with strikes at columns 10 and 21
            // and sound between, the line covers 11 to 18, and 19 and 20 stay plain.
            for (int ahead = x + 1; ahead <= x + soundingGap && ahead < width_; ++ahead) {
                if (hits[static_cast<std::size_t>(ahead)] == hitStruck) return false;
            }
            return true;
        };
        for (int y = top; y < top + laneHeight; ++y) {
            for (int x = 0; x < width_; ++x) {
                const bool line = y == centre && sounding(x);
                picture.put(x, y, line ? shaded(colourOf(channel), Loudness::quiet) : columnColour(x, laneBackground));
            }
        }
        // The marks wait for a second pass, so that painting the lane cannot cover them.
        for (int x = 0; x < width_; ++x) {
            if (hits[static_cast<std::size_t>(x)] == hitStruck)
                picture.mark(x, centre, static_cast<int>(lane), colourOf(channel));
        }
    }

    // The legend and the labels come last, on top of the finished notes and lanes.
    drawLegend(picture, legend, drums, laneOf);
    std::vector<int> channels;
    for (const LegendEntry& entry : legend) channels.push_back(entry.channel);
    drawLabels(picture, {columns_, positions_, patternNames_, pixelsPerTick_, lowSemitone, highSemitone,
                         std::move(channels), lanes, stripTop, names_});
    return {picture.width, height, std::move(picture.rgb)};
}

}   // namespace audio

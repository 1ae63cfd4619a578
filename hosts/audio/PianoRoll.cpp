#include "audio/PianoRoll.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <utility>

#include "audio/Timeline.hpp"
#include "common/Png.hpp"
#include "data/BuiltInData.hpp"
#include "display/Text.hpp"
#include "oplregs/RegisterMap.hpp"
#include "show/TickRate.hpp"

namespace audio {

namespace {

using oplregs::frequencyLowBase;
using oplregs::keyBlockBase;
constexpr std::uint8_t rhythmOnBit = oplregs::rhythmMode.mask();

// Which channel each rhythm key of BDh sounds on: HH, TC, TOM, SD, BD for bits 0..4.
constexpr std::array<int, 5> rhythmKeyChannel{7, 8, 8, 7, 6};
constexpr int firstRhythmChannel = 6;

constexpr int pixelsPerSemitone = 5;
constexpr int noteHeight = 3;
constexpr int margin = 6;
constexpr double widestImage = 16'000;
constexpr double mostPixelsPerTick = 2;
// The canvas spans every pitch the chip can sound, F-number 1 in block 0 (about -89) up to
// F-number 1023 in block 7 (about 115), with room for a note's height either side.
constexpr int canvasTopSemitone = 118;
constexpr int canvasBottomSemitone = -92;
constexpr int canvasRows = (canvasTopSemitone - canvasBottomSemitone) * pixelsPerSemitone + noteHeight;
// The pitches drawn at least: three octaves, C3 to C6.
constexpr double fewestLowest = 48, fewestHighest = 84;

// The legend, a line of the show's lettering over the notes, and the drum strip under them: a lane
// a drum channel, its name in the lane's top rows and under them its hits, drawn as marks where they
// strike (a shape a lane) and a thin, dim line while they sound that stops short of the next mark.
constexpr int letterRows = data::glyphRows;
constexpr int letterColumns = data::glyphColumns;
constexpr int bandGap = 4;
// Under the legend, a band for each pattern's header; then the notes.
constexpr int headerTop = margin + letterRows + bandGap;
constexpr int notesTop = headerTop + letterRows + bandGap;
// Labels at a pattern's start stand this far right of its line, and one closer than this to the
// last is left out.
constexpr int labelInset = 3;
constexpr int closestLabels = 24;
constexpr int swatchGap = 3, entryGap = 10;
constexpr int markReach = 3;   // a mark's half-width and half-height, its left edge on the strike
constexpr int laneHeight = letterRows + 1 + 2 * markReach + 1;
constexpr int laneCentre = laneHeight - 1 - markReach;   // the marks' centre row, under the name
constexpr int laneGap = 2;
constexpr int laneStep = laneHeight + laneGap;
constexpr int soundingGap = 2;   // the columns left plain before a mark after a sounding line
constexpr int stripGap = 4;

// Canvas pixels: bits 2n and 2n + 1 the loudness channel n is drawn at there; the top bits 1 + the
// channel of a struck edge.
constexpr int edgeShift = 28;
constexpr std::uint32_t loudnessMask = 3;
int loudnessShift(int channel) { return 2 * channel; }

constexpr std::uint8_t hitSounding = 1, hitStruck = 2;
constexpr std::uint8_t fullInk = 0xFF;   // a glyph's ink (its faint edge pixels are left out)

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
// One colour per channel, chosen so that any two stay at least 16 apart (CIEDE2000) in plain sight
// and to eyes blind to red or to green: they differ in lightness as well as hue.
constexpr std::array<Rgb, rollChannels> channelColours{{
    {200, 60, 40},
    {240, 140, 40},
    {220, 240, 160},
    {40, 140, 100},
    {40, 240, 220},
    {60, 120, 220},
    {200, 40, 140},
    {240, 140, 160},
    {60, 180, 240},
}};
constexpr std::uint8_t columnBeat = 1, columnBar = 2, columnPattern = 3;
constexpr std::array<Rgb, 4> columnLines{background, beatLine, barLine, patternLine};

Rgb brighter(Rgb c) {
    auto up = [](std::uint8_t v) { return static_cast<std::uint8_t>(v + (255 - v) / 2); };
    return {up(c.r), up(c.g), up(c.b)};
}

Rgb colourOf(int channel) { return channelColours[static_cast<std::size_t>(channel)]; }

// A note's colour at a loudness: full, or mixed towards the background.
Rgb shaded(Rgb c, Loudness loudness) {
    constexpr std::array<int, 4> percent{0, 40, 65, 100};
    const int keep = percent[static_cast<std::size_t>(loudness)];
    auto mix = [keep](std::uint8_t v, std::uint8_t under) {
        return static_cast<std::uint8_t>((v * keep + under * (100 - keep)) / 100);
    };
    return {mix(c.r, background.r), mix(c.g, background.g), mix(c.b, background.b)};
}

// The canvas row of a semitone's centre line.
int canvasRowOf(double semitone) {
    return static_cast<int>(std::lround((canvasTopSemitone - semitone) * pixelsPerSemitone)) + noteHeight / 2;
}

// An RGB picture being put together, clipped at its edges.
struct Picture {
    int width;
    int height;
    std::vector<std::uint8_t> rgb;

    Picture(int w, int h) : width(w), height(h), rgb(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3) {
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) put(x, y, background);
        }
    }
    void put(int x, int y, Rgb colour) {
        if (x < 0 || y < 0 || x >= width || y >= height) return;
        const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + x) * 3;
        rgb[at] = colour.r;
        rgb[at + 1] = colour.g;
        rgb[at + 2] = colour.b;
    }
    // A drum lane's mark with its left edge at x, centred on row y: a diamond, a triangle, a square
    // or a cross, by `shape` (taken round).
    void mark(int x, int y, int shape, Rgb colour) {
        const int centre = x + markReach;
        for (int dy = -markReach; dy <= markReach; ++dy) {
            for (int dx = -markReach; dx <= markReach; ++dx) {
                const int across = std::abs(dx), down = std::abs(dy);
                const bool inked = shape % 4 == 0   ? across + down <= markReach
                                   : shape % 4 == 1 ? 2 * across <= dy + markReach
                                   : shape % 4 == 2 ? true
                                                    : across == down;
                if (inked) put(centre + dx, y + dy, colour);
            }
        }
    }
    Rgb at(int x, int y) const {
        const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + x) * 3;
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
    // Whether (x, y) shows nothing but the background and its lines.
    bool plain(int x, int y) const {
        if (x < 0 || y < 0 || x >= width || y >= height) return false;
        const Rgb c = at(x, y);
        const auto same = [c](Rgb other) { return c.r == other.r && c.g == other.g && c.b == other.b; };
        return same(laneBackground) || same(octaveLine) || std::any_of(columnLines.begin(), columnLines.end(), same);
    }
    // Text in the show's lettering with its top-left corner at (x, y), drawn only where the picture
    // is plain if `under`; returns the x after it.
    int text(int x, int y, const std::string& line, Rgb colour, bool under = false) {
        for (const char c : line) {
            // The lettering has capitals only, and no underscore: a dash stands in.
            const auto code = static_cast<std::uint8_t>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c == '_' ? '-' : c);
            const std::uint8_t* glyph = &data::textGlyphs[std::size_t{display::lookupGlyph(code)} * data::glyphBytes];
            for (int row = 0; row < letterRows; ++row) {
                for (int column = 0; column < letterColumns; ++column) {
                    // Nor a colon: two dots of two by two.
                    const bool dot = (row == 1 || row == 2 || row == 4 || row == 5) && (column == 2 || column == 3);
                    const bool inked = c == ':' ? dot : glyph[row * letterColumns + column] == fullInk;
                    if (inked && (!under || plain(x + column, y + row))) put(x + column, y + row, colour);
                }
            }
            x += letterColumns;
        }
        return x;
    }
};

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

int widthOf(const std::string& text) { return static_cast<int>(text.size()) * letterColumns; }

// Minutes and seconds, as "1:05".
std::string clockOf(double seconds) {
    const auto whole = static_cast<long>(seconds);
    const long second = whole % 60;
    return std::to_string(whole / 60) + (second < 10 ? ":0" : ":") + std::to_string(second);
}

// Each pattern's header (its order position, name and start time, and the number of each channel
// that plays in its colour: the legend again, in short), and at the left and at each pattern's
// start the name of each C over its line and each drum lane's channel, under the notes.
void drawLabels(Picture& picture, const LabelPlan& plan) {
    const int width = static_cast<int>(plan.columns.size());
    std::vector<int> starts;
    for (int x = 0; x < width; ++x) {
        if (plan.columns[static_cast<std::size_t>(x)] != columnPattern) continue;
        for (int y = headerTop - 1; y < notesTop; ++y) picture.put(x, y, patternLine);
        if (starts.empty() || x - starts.back() >= closestLabels) starts.push_back(x);
    }
    std::vector<int> places = starts;
    if (starts.empty() || starts.front() >= margin + closestLabels) places.insert(places.begin(), margin - labelInset);
    for (std::size_t n = 0; n < places.size(); ++n) {
        const int x = places[n] + labelInset;
        const int room = (n + 1 < places.size() ? places[n + 1] : width) - x - labelInset;
        if (plan.columns[static_cast<std::size_t>(places[n])] == columnPattern) {
            const std::uint16_t position = plan.positions[static_cast<std::size_t>(places[n])];
            const std::string name = position < plan.patternNames.size() ? plan.patternNames[position] : std::string();
            const double seconds =
                (places[n] - margin) / plan.pixelsPerTick * show::retracesPerPlayerTick / platform::retraceRateHz;
            // The name in parentheses, so that one like "f3" does not read as a pitch.
            std::string header =
                std::to_string(position) + (name.empty() ? "" : " (" + name + ")") + " " + clockOf(seconds);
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
        for (int semitone = plan.highSemitone - 2; semitone >= plan.lowSemitone; --semitone) {
            if (semitone % 12 != 0) continue;
            const int line = notesTop + (plan.highSemitone - semitone) * pixelsPerSemitone;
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

}   // namespace

double semitoneOf(std::uint16_t fnum, std::uint8_t block, std::uint64_t clockHz) {
    const double hz =
        fnum * std::ldexp(1.0, block) * (static_cast<double>(clockHz) / chipClocksPerSample) / std::ldexp(1.0, 20);
    return 69.0 + 12.0 * std::log2(hz / 440.0);
}

void DrumTally::add(const RollHit& hit) {
    static_assert(pitchBins == canvasTopSemitone - canvasBottomSemitone + 1);
    ++hits_;
    if (hit.rhythm) ++rhythm_;
    if (hit.drop >= slideSemitones) ++slid_;
    if (hit.fellSilent) ++percussive_;
    const long bin = std::clamp(std::lround(hit.semitone) - canvasBottomSemitone, 0L, long{pitchBins - 1});
    ++byPitch_[static_cast<std::size_t>(bin)];
}

bool DrumTally::drums() const {
    const auto most = [this](std::uint32_t count) { return hits_ != 0 && 2 * count >= hits_; };
    if (most(rhythm_) || most(slid_)) return true;
    std::array<std::uint32_t, pitchBins> sorted = byPitch_;
    std::partial_sort(sorted.begin(), sorted.begin() + pitches, sorted.end(), std::greater<>());
    const std::uint32_t onFew = sorted[0] + sorted[1] + sorted[2];
    return hits_ >= fewestHits && 10 * onFew >= 9 * hits_ && most(percussive_);
}

void NoteDecoder::closeStretch(int channel, std::uint64_t tick, bool continued) {
    const Voice& voice = voices_[static_cast<std::size_t>(channel)];
    if (tick > voice.since)
        noteEnded_({voice.since, tick, voice.semitone, channel, voice.struck, voice.sound == Sound::tail, continued,
                    voice.loudness});
}

void NoteDecoder::closeHit(int channel, std::uint64_t tick, bool fellSilent) {
    const Voice& voice = voices_[static_cast<std::size_t>(channel)];
    if (hitEnded_)
        hitEnded_({voice.hitStart, tick, channel, voice.hitSemitone, voice.hitSemitone - voice.lowest, voice.hitRhythm,
                   fellSilent});
}

void NoteDecoder::begin(int channel, std::uint64_t tick, Sound sound, bool struck, bool rhythmMode) {
    Voice& voice = voices_[static_cast<std::size_t>(channel)];
    const double semitone = semitoneOf(voice.fnum, voice.block, clockHz_);
    voice.sound = sound;
    voice.since = tick;
    voice.semitone = semitone;
    voice.struck = struck;
    voice.lowest = std::min(voice.lowest, semitone);
    if (!struck) return;
    voice.loudness = Loudness::full;   // until the chip is next heard
    voice.hitStart = tick;
    voice.hitSemitone = voice.lowest = semitone;
    voice.hitRhythm = rhythmMode && channel >= firstRhythmChannel;
}

void NoteDecoder::update(int channel, std::uint64_t tick, bool strike, bool rhythmMode) {
    Voice& voice = voices_[static_cast<std::size_t>(channel)];
    const bool keyed = voice.channelKey || voice.rhythmKey;
    const bool pitched = voice.fnum != 0;
    const double semitone = pitched ? semitoneOf(voice.fnum, voice.block, clockHz_) : 0.0;
    const bool sounding = voice.sound == Sound::held || voice.sound == Sound::tail;
    if (keyed && pitched && (strike || voice.sound == Sound::none)) {
        // A key-on (or a keyed channel getting an F-number it can sound) starts a new note.
        if (sounding) {
            closeStretch(channel, tick);
            closeHit(channel, tick, false);
        }
        begin(channel, tick, Sound::held, true, rhythmMode);
        return;
    }
    if (!sounding) {
        if (!keyed) voice.sound = Sound::none;
        return;
    }
    const bool released = voice.sound == Sound::held && !keyed;
    if (!pitched || (released && !listening_)) {
        closeStretch(channel, tick);
        closeHit(channel, tick, false);
        voice.sound = Sound::none;
    } else if (released || semitone != voice.semitone) {
        // A release goes on as the note's tail; a pitch change within a note (a slide) continues it.
        closeStretch(channel, tick, true);
        begin(channel, tick, released ? Sound::tail : voice.sound, false, rhythmMode);
    }
}

void NoteDecoder::write(std::uint64_t tick, std::uint8_t reg, std::uint8_t value) {
    if (reg >= frequencyLowBase && reg < frequencyLowBase + oplregs::channelCount) {
        Voice& voice = voices_[reg - frequencyLowBase];
        voice.fnum = static_cast<std::uint16_t>((voice.fnum & 0x300) | value);
        update(reg - frequencyLowBase, tick, false, rhythmMode_);
    } else if (reg >= keyBlockBase && reg < keyBlockBase + oplregs::channelCount) {
        Voice& voice = voices_[reg - keyBlockBase];
        const bool wasOn = voice.channelKey;
        voice.fnum = static_cast<std::uint16_t>((voice.fnum & 0xFF) | oplregs::fNumberHigh.of(value) << 8);
        voice.block = static_cast<std::uint8_t>(oplregs::block.of(value));
        voice.channelKey = oplregs::keyOn.of(value) != 0;
        update(reg - keyBlockBase, tick, !wasOn && voice.channelKey, rhythmMode_);
    } else if (reg == oplregs::rhythmRegister) {
        rhythmMode_ = (value & rhythmOnBit) != 0;
        std::array<bool, rollChannels> keyed{};
        for (int bit = 0; bit < 5; ++bit) {
            if (rhythmMode_ && (value & (1 << bit))) keyed[rhythmKeyChannel[bit]] = true;
        }
        for (int channel = firstRhythmChannel; channel < rollChannels; ++channel) {
            Voice& voice = voices_[channel];
            const bool wasOn = voice.rhythmKey;
            voice.rhythmKey = keyed[channel];
            update(channel, tick, !wasOn && voice.rhythmKey, rhythmMode_);
        }
    }
}

void NoteDecoder::heard(std::uint64_t tick, const RollLoudness& loudness) {
    for (int channel = 0; channel < rollChannels; ++channel) {
        Voice& voice = voices_[static_cast<std::size_t>(channel)];
        const bool sounding = voice.sound == Sound::held || voice.sound == Sound::tail;
        const Loudness now = loudness[static_cast<std::size_t>(channel)].now;
        if (voice.sound == Sound::faded && now != Loudness::silent) {
            // Heard again with its key still held (a swell by volume out of silence): a note from here.
            begin(channel, tick, Sound::held, true, rhythmMode_ && voice.rhythmKey);
            voice.loudness = now;
            continue;
        }
        if (!sounding) continue;
        if (voice.struck && voice.since >= lastHeard_) {
            // Struck since the chip was last heard: at the loudness its total level lets it reach
            // (a short hit may have died away already), and not drawn at all if that is unheard.
            voice.loudness = std::max(now, loudness[static_cast<std::size_t>(channel)].reach);
            if (voice.loudness == Loudness::silent) {
                voice.sound = Sound::faded;
                continue;
            }
        }
        if (now == voice.loudness) continue;
        if (now != Loudness::silent) {
            // Louder or quieter: the note goes on in a new stretch.
            closeStretch(channel, tick, true);
            voice.since = tick;
            voice.struck = false;
            voice.loudness = now;
            continue;
        }
        closeStretch(channel, tick);
        closeHit(channel, tick, voice.sound == Sound::held);
        voice.sound = voice.channelKey || voice.rhythmKey ? Sound::faded : Sound::none;
    }
    lastHeard_ = tick;
}

void NoteDecoder::end(std::uint64_t tick) {
    for (int channel = 0; channel < rollChannels; ++channel) {
        Voice& voice = voices_[static_cast<std::size_t>(channel)];
        if (voice.sound == Sound::held || voice.sound == Sound::tail) {
            closeStretch(channel, tick);
            closeHit(channel, tick, false);
        }
        voice.sound = Sound::none;
    }
}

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
    lowest_.fill(canvasTopSemitone);
    highest_.fill(canvasBottomSemitone);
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
    const auto every = [line](std::uint32_t lines) { return lines != 0 && line % lines == 0; };
    const std::uint8_t kind = patternAt                 ? columnPattern
                              : every(metre_.barLines)  ? columnBar
                              : every(metre_.beatLines) ? columnBeat
                                                        : 0;
    std::uint8_t& column = columns_[static_cast<std::size_t>(x)];
    column = std::max(column, kind);
}

void PianoRoll::draw(const RollNote& note) {
    const auto channel = static_cast<std::size_t>(note.channel);
    lowest_[channel] = std::min(lowest_[channel], std::floor(note.semitone));
    highest_[channel] = std::max(highest_[channel], std::ceil(note.semitone));
    // A tail is drawn a pixel thin, on the note's centre line, and dim.
    const Loudness loudness = note.tail ? std::min(note.loudness, Loudness::quiet) : note.loudness;
    const std::uint32_t drawn = std::uint32_t{static_cast<std::uint8_t>(loudness)} << loudnessShift(note.channel);
    const std::uint32_t edge = static_cast<std::uint32_t>(note.channel + 1) << edgeShift;
    // A note stops a pixel short, so that the next struck note stands apart; a slide or a release
    // runs on without a gap.
    const int x0 = xOf(note.start), x1 = std::min(std::max(xOf(note.end) - (note.continued ? 0 : 1), x0 + 1), width_);
    const int thickness = note.tail ? 1 : noteHeight;
    const int y0 = canvasRowOf(note.semitone) - thickness / 2;
    for (int y = std::max(y0, 0); y < std::min(y0 + thickness, canvasRows); ++y) {
        std::vector<std::uint32_t>& row = rows_[static_cast<std::size_t>(y)];
        if (row.empty()) row.resize(static_cast<std::size_t>(width_), 0);
        for (int x = x0; x < x1; ++x) {
            // Where two stretches of the channel meet, the louder shows.
            std::uint32_t& pixel = row[static_cast<std::size_t>(x)];
            const std::uint32_t was = pixel & loudnessMask << loudnessShift(note.channel);
            pixel = (pixel & ~was) | std::max(was, drawn);
        }
        if (note.struck && x0 < width_) {
            std::uint32_t& first = row[static_cast<std::size_t>(x0)];
            first = (first & ((1u << edgeShift) - 1)) | edge;
        }
    }
}

void PianoRoll::mark(const RollHit& hit) {
    const auto channel = static_cast<std::size_t>(hit.channel);
    tallies_[channel].add(hit);
    std::vector<std::uint8_t>& lane = hitColumns_[channel];
    if (lane.empty()) lane.resize(static_cast<std::size_t>(width_), 0);
    const int x0 = std::min(xOf(hit.start), width_ - 1), x1 = std::min(xOf(hit.end), width_);
    for (int x = x0 + 1; x < x1; ++x) {
        std::uint8_t& column = lane[static_cast<std::size_t>(x)];
        column = std::max(column, hitSounding);
    }
    lane[static_cast<std::size_t>(x0)] = hitStruck;
}

std::uint16_t PianoRoll::drumChannels() const {
    if (drumsGiven_) return *drumsGiven_;
    std::uint16_t drums = 0;
    for (int channel = 0; channel < rollChannels; ++channel) {
        if (tallies_[static_cast<std::size_t>(channel)].drums())
            drums = static_cast<std::uint16_t>(drums | 1u << channel);
    }
    return drums;
}

std::array<std::uint8_t, 3> rollColour(int channel, Loudness loudness) {
    const Rgb colour = shaded(colourOf(channel), loudness);
    return {colour.r, colour.g, colour.b};
}

std::array<std::uint8_t, 3> rollLineColour(int kind) {
    const Rgb colour = columnLines[static_cast<std::size_t>(kind)];
    return {colour.r, colour.g, colour.b};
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
            if (!hitColumns_[static_cast<std::size_t>(channel)].empty()) lanes.push_back(channel);
            continue;
        }
        lowest = std::min(lowest, lowest_[static_cast<std::size_t>(channel)]);
        highest = std::max(highest, highest_[static_cast<std::size_t>(channel)]);
    }
    const int lowSemitone = static_cast<int>(lowest) - 1, highSemitone = static_cast<int>(highest) + 1;
    const int notesHeight = (highSemitone - lowSemitone) * pixelsPerSemitone;
    const int stripTop = notesTop + notesHeight + (lanes.empty() ? 0 : stripGap);
    const int height = stripTop + static_cast<int>(lanes.size()) * laneStep - (lanes.empty() ? 0 : laneGap) + margin;

    // The legend: each channel that played, its colour (a square, or its lane's mark for drums), its
    // number and name. The picture is at least as wide as the legend.
    struct Entry {
        int channel;
        std::string label;
    };
    std::vector<Entry> legend;
    int legendRight = margin;
    for (int channel = 0; channel < rollChannels; ++channel) {
        if (!tallies_[static_cast<std::size_t>(channel)].any()) continue;
        const std::string& name = names_[static_cast<std::size_t>(channel)];
        legend.push_back({channel, std::to_string(channel) + (name.empty() ? "" : " " + name)});
        legendRight += letterRows + swatchGap + static_cast<int>(legend.back().label.size()) * letterColumns + entryGap;
    }
    Picture picture(std::max(width_, legendRight - entryGap + margin), height);
    const auto columnColour = [this](int x, Rgb plain) {
        const std::uint8_t line = columns_[static_cast<std::size_t>(x)];
        return line == 0 ? plain : columnLines[line];
    };

    // Image row y of the notes shows canvas row y + offset: the top semitone's line lies at notesTop.
    const int offset = canvasRowOf(highSemitone) - notesTop;
    for (int y = notesTop; y < stripTop; ++y) {
        const int fromTop = y - notesTop;
        const int semitone = highSemitone - fromTop / pixelsPerSemitone;
        const bool octave = fromTop % pixelsPerSemitone == 0 && semitone >= lowSemitone && semitone % 12 == 0;
        const int canvasRow = y + offset;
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
                if (!isDrum(channel) && loudnessOf(channel) != Loudness::silent) shown |= 1u << channel;
            }
            if (shown != 0) {
                // Where notes of several channels overlap they take the rows in turn, so each shows.
                int turn = canvasRow % std::popcount(shown), channel = 0;
                for (;; ++channel) {
                    if ((shown >> channel & 1) != 0 && turn-- == 0) break;
                }
                const Rgb shade = shaded(colourOf(channel), loudnessOf(channel));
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
        for (int x = 0; x < width_; ++x) {
            if (hits[static_cast<std::size_t>(x)] == hitStruck)
                picture.mark(x, centre, static_cast<int>(lane), colourOf(channel));
        }
    }

    int x = margin;
    for (const Entry& entry : legend) {
        if (isDrum(entry.channel)) {
            picture.mark(x, margin + letterRows / 2, laneOf[static_cast<std::size_t>(entry.channel)],
                         colourOf(entry.channel));
        } else {
            for (int dy = 0; dy < letterRows; ++dy) {
                for (int dx = 0; dx < letterRows; ++dx) picture.put(x + dx, margin + dy, colourOf(entry.channel));
            }
        }
        x = picture.text(x + letterRows + swatchGap, margin, entry.label, lettering) + entryGap;
    }
    std::vector<int> played;
    for (const Entry& entry : legend) played.push_back(entry.channel);
    drawLabels(picture, {columns_, positions_, patternNames_, pixelsPerTick_, lowSemitone, highSemitone,
                         std::move(played), lanes, stripTop, names_});
    return {picture.width, height, std::move(picture.rgb)};
}

}   // namespace audio

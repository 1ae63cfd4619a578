#include "audio/PianoRoll.hpp"

#include <algorithm>
#include <cmath>

#include "audio/Timeline.hpp"
#include "common/Png.hpp"
#include "oplregs/RegisterMap.hpp"

namespace audio {

namespace {

using oplregs::frequencyLowBase;
using oplregs::keyBlockBase;
constexpr std::uint8_t rhythmOnBit = oplregs::rhythmMode.mask();

// Which channel each rhythm key of BDh sounds on: HH, TC, TOM, SD, BD for bits 0..4.
constexpr std::array<int, 5> rhythmKeyChannel{7, 8, 8, 7, 6};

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

struct Rgb {
    std::uint8_t r, g, b;
};
constexpr Rgb background{14, 14, 22};
constexpr Rgb octaveLine{34, 34, 50};
constexpr Rgb beatLine{30, 30, 42};
constexpr Rgb barLine{105, 105, 125};
// One colour per channel, far apart in hue so that neighbouring channels stay apart.
constexpr std::array<Rgb, rollChannels> channelColours{{
    {240, 80, 80},
    {245, 160, 50},
    {235, 225, 70},
    {120, 220, 80},
    {60, 200, 170},
    {70, 160, 245},
    {140, 110, 250},
    {215, 100, 235},
    {200, 200, 200},
}};
constexpr std::uint8_t columnBeat = 1, columnBar = 2;

Rgb brighter(Rgb c) {
    auto up = [](std::uint8_t v) { return static_cast<std::uint8_t>(v + (255 - v) / 2); };
    return {up(c.r), up(c.g), up(c.b)};
}

// A note's colour on the canvas: 1 + 2 x channel, one more for the struck edge.
Rgb canvasColour(std::uint8_t index) {
    const Rgb colour = channelColours[static_cast<std::size_t>((index - 1) / 2)];
    return (index - 1) % 2 == 0 ? colour : brighter(colour);
}

// The canvas row of a semitone's centre line.
int canvasRowOf(double semitone) {
    return static_cast<int>(std::lround((canvasTopSemitone - semitone) * pixelsPerSemitone)) + noteHeight / 2;
}

}   // namespace

double semitoneOf(std::uint16_t fnum, std::uint8_t block, std::uint64_t clockHz) {
    const double hz =
        fnum * std::ldexp(1.0, block) * (static_cast<double>(clockHz) / chipClocksPerSample) / std::ldexp(1.0, 20);
    return 69.0 + 12.0 * std::log2(hz / 440.0);
}

void NoteDecoder::update(int channel, std::uint64_t tick, bool strike) {
    Voice& voice = voices_[channel];
    const bool sounding = (voice.channelKey || voice.rhythmKey) && voice.fnum != 0;
    const double semitone = sounding ? semitoneOf(voice.fnum, voice.block, clockHz_) : 0.0;
    const bool changed = strike || sounding != voice.sounding || semitone != voice.semitone;
    if (voice.sounding && changed && tick > voice.since)
        noteEnded_({voice.since, tick, voice.semitone, channel, voice.struck});
    if (sounding && changed) {
        // A pitch change within a held note (a slide) continues it; a key-on starts a new one.
        voice.struck = strike || !voice.sounding;
        voice.since = tick;
        voice.semitone = semitone;
    }
    voice.sounding = sounding;
}

void NoteDecoder::write(std::uint64_t tick, std::uint8_t reg, std::uint8_t value) {
    if (reg >= frequencyLowBase && reg < frequencyLowBase + oplregs::channelCount) {
        Voice& voice = voices_[reg - frequencyLowBase];
        voice.fnum = static_cast<std::uint16_t>((voice.fnum & 0x300) | value);
        update(reg - frequencyLowBase, tick, false);
    } else if (reg >= keyBlockBase && reg < keyBlockBase + oplregs::channelCount) {
        Voice& voice = voices_[reg - keyBlockBase];
        const bool wasOn = voice.channelKey;
        voice.fnum = static_cast<std::uint16_t>((voice.fnum & 0xFF) | oplregs::fNumberHigh.of(value) << 8);
        voice.block = static_cast<std::uint8_t>(oplregs::block.of(value));
        voice.channelKey = oplregs::keyOn.of(value) != 0;
        update(reg - keyBlockBase, tick, !wasOn && voice.channelKey);
    } else if (reg == oplregs::rhythmRegister) {
        std::array<bool, rollChannels> keyed{};
        for (int bit = 0; bit < 5; ++bit) {
            if ((value & rhythmOnBit) && (value & (1 << bit))) keyed[rhythmKeyChannel[bit]] = true;
        }
        for (int channel = 6; channel < rollChannels; ++channel) {
            Voice& voice = voices_[channel];
            const bool wasOn = voice.rhythmKey;
            voice.rhythmKey = keyed[channel];
            update(channel, tick, !wasOn && voice.rhythmKey);
        }
    }
}

void NoteDecoder::end(std::uint64_t tick) {
    for (int channel = 0; channel < rollChannels; ++channel) {
        Voice& voice = voices_[channel];
        if (voice.sounding && tick > voice.since)
            noteEnded_({voice.since, tick, voice.semitone, channel, voice.struck});
        voice.sounding = false;
    }
}

PianoRoll::PianoRoll(std::uint64_t endTick, std::uint64_t clockHz)
    : endTick_(endTick),
      pixelsPerTick_(
          std::min(mostPixelsPerTick, widestImage / static_cast<double>(std::max<std::uint64_t>(endTick, 1)))),
      width_(static_cast<int>(std::ceil(static_cast<double>(endTick) * pixelsPerTick_)) + 2 * margin),
      decoder_([this](const RollNote& note) { draw(note); }, clockHz),
      rows_(canvasRows),
      columns_(static_cast<std::size_t>(width_), 0) {}

int PianoRoll::xOf(std::uint64_t tick) const {
    return margin + static_cast<int>(std::lround(static_cast<double>(tick) * pixelsPerTick_));
}

void PianoRoll::markLine(std::uint64_t tick, std::uint32_t line) {
    const int x = xOf(tick);
    if (line % linesPerBeat != 0 || x >= width_) return;
    columns_[static_cast<std::size_t>(x)] = line % linesPerBar == 0 ? columnBar : columnBeat;
}

void PianoRoll::draw(const RollNote& note) {
    lowest_ = std::min(lowest_, std::floor(note.semitone));
    highest_ = std::max(highest_, std::ceil(note.semitone));
    const auto colour = static_cast<std::uint8_t>(1 + 2 * note.channel);
    const int x0 = xOf(note.start), x1 = std::min(std::max(xOf(note.end) - 1, x0 + 1), width_);
    const int y0 = canvasRowOf(note.semitone) - noteHeight / 2;
    for (int y = std::max(y0, 0); y < std::min(y0 + noteHeight, canvasRows); ++y) {
        std::vector<std::uint8_t>& row = rows_[static_cast<std::size_t>(y)];
        if (row.empty()) row.resize(static_cast<std::size_t>(width_), 0);
        for (int x = x0; x < x1; ++x) {
            row[static_cast<std::size_t>(x)] = note.struck && x == x0 ? static_cast<std::uint8_t>(colour + 1) : colour;
        }
    }
}

std::vector<std::uint8_t> PianoRoll::png() const {
    const int lowSemitone = static_cast<int>(lowest_) - 1, highSemitone = static_cast<int>(highest_) + 1;
    const int height = (highSemitone - lowSemitone) * pixelsPerSemitone + 2 * margin;
    // Image row y shows canvas row y + offset: the top semitone's line lies a margin down.
    const int offset = canvasRowOf(highSemitone) - margin;
    std::vector<std::uint8_t> rgb;
    rgb.reserve(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height) * 3);
    for (int y = 0; y < height; ++y) {
        const int fromTop = y - margin;
        const int semitone = highSemitone - fromTop / pixelsPerSemitone;
        const bool octave = fromTop >= 0 && fromTop % pixelsPerSemitone == 0 && semitone >= lowSemitone &&
                            semitone % 12 == 0;   // every C
        const int canvasRow = y + offset;
        const std::vector<std::uint8_t>* notes =
            canvasRow >= 0 && canvasRow < canvasRows && !rows_[static_cast<std::size_t>(canvasRow)].empty()
                ? &rows_[static_cast<std::size_t>(canvasRow)]
                : nullptr;
        for (int x = 0; x < width_; ++x) {
            const auto column = static_cast<std::size_t>(x);
            Rgb colour = octave ? octaveLine : background;
            if (columns_[column] != 0) colour = columns_[column] == columnBar ? barLine : beatLine;
            if (notes != nullptr && (*notes)[column] != 0) colour = canvasColour((*notes)[column]);
            rgb.insert(rgb.end(), {colour.r, colour.g, colour.b});
        }
    }
    return common::encodePng(width_, height, rgb);
}

}   // namespace audio

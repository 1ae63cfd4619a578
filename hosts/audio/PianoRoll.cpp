#include "audio/PianoRoll.hpp"

#include <algorithm>
#include <cmath>

#include "audio/Timeline.hpp"
#include "common/Png.hpp"

namespace audio {

namespace {

constexpr std::uint8_t keyOnBit = 0x20;
constexpr std::uint8_t rhythmOnBit = 0x20;

// Which channel each rhythm key of BDh sounds on: HH, TC, TOM, SD, BD for bits 0..4.
constexpr std::array<int, 5> rhythmKeyChannel{7, 8, 8, 7, 6};

constexpr int pixelsPerSemitone = 5;
constexpr int noteHeight = 3;
constexpr int margin = 6;
constexpr double widestImage = 16'000;
constexpr double mostPixelsPerTick = 2;

struct Rgb {
    std::uint8_t r, g, b;
};
constexpr Rgb background{14, 14, 22};
constexpr Rgb octaveLine{34, 34, 50};
constexpr Rgb beatLine{30, 30, 42};
constexpr Rgb barLine{105, 105, 125};
// One colour per channel, far apart in hue so that neighbouring channels stay apart.
constexpr std::array<Rgb, PianoRoll::channels> channelColours{{
    {240, 80, 80}, {245, 160, 50}, {235, 225, 70}, {120, 220, 80}, {60, 200, 170},
    {70, 160, 245}, {140, 110, 250}, {215, 100, 235}, {200, 200, 200},
}};

Rgb brighter(Rgb c) {
    auto up = [](std::uint8_t v) { return static_cast<std::uint8_t>(v + (255 - v) / 2); };
    return {up(c.r), up(c.g), up(c.b)};
}

}  // namespace

double semitoneOf(std::uint16_t fnum, std::uint8_t block) {
    const double hz = fnum * std::ldexp(1.0, block) * (static_cast<double>(chipMasterClockHz) / chipClocksPerSample) /
                      std::ldexp(1.0, 20);
    return 69.0 + 12.0 * std::log2(hz / 440.0);
}

void PianoRoll::update(int channel, std::uint64_t tick, bool strike) {
    Voice& voice = voices_[channel];
    const bool sounding = (voice.channelKey || voice.rhythmKey) && voice.fnum != 0;
    const double semitone = sounding ? semitoneOf(voice.fnum, voice.block) : 0.0;
    const bool changed = strike || sounding != voice.sounding || semitone != voice.semitone;
    if (voice.sounding && changed && tick > voice.since) {
        notes_.push_back({voice.since, tick, voice.semitone, channel, voice.struck});
    }
    if (sounding && changed) {
        // A pitch change within a held note (a slide) continues it; a key-on starts a new one.
        voice.struck = strike || !voice.sounding;
        voice.since = tick;
        voice.semitone = semitone;
    }
    voice.sounding = sounding;
}

void PianoRoll::write(std::uint64_t tick, std::uint8_t reg, std::uint8_t value) {
    endTick_ = std::max(endTick_, tick);
    if (reg >= 0xA0 && reg <= 0xA8) {
        Voice& voice = voices_[reg - 0xA0];
        voice.fnum = static_cast<std::uint16_t>((voice.fnum & 0x300) | value);
        update(reg - 0xA0, tick, false);
    } else if (reg >= 0xB0 && reg <= 0xB8) {
        Voice& voice = voices_[reg - 0xB0];
        const bool wasOn = voice.channelKey;
        voice.fnum = static_cast<std::uint16_t>((voice.fnum & 0xFF) | (value & 0x03) << 8);
        voice.block = static_cast<std::uint8_t>(value >> 2 & 0x07);
        voice.channelKey = (value & keyOnBit) != 0;
        update(reg - 0xB0, tick, !wasOn && voice.channelKey);
    } else if (reg == 0xBD) {
        std::array<bool, channels> keyed{};
        for (int bit = 0; bit < 5; ++bit) {
            if ((value & rhythmOnBit) && (value & (1 << bit))) keyed[rhythmKeyChannel[bit]] = true;
        }
        for (int channel = 6; channel < channels; ++channel) {
            Voice& voice = voices_[channel];
            const bool wasOn = voice.rhythmKey;
            voice.rhythmKey = keyed[channel];
            update(channel, tick, !wasOn && voice.rhythmKey);
        }
    }
}

void PianoRoll::markLine(std::uint64_t tick, std::uint32_t line) {
    endTick_ = std::max(endTick_, tick);
    lines_.emplace_back(tick, line);
}

void PianoRoll::end(std::uint64_t tick) {
    endTick_ = std::max(endTick_, tick);
    for (int channel = 0; channel < channels; ++channel) {
        Voice& voice = voices_[channel];
        if (voice.sounding && endTick_ > voice.since) notes_.push_back({voice.since, endTick_, voice.semitone, channel, voice.struck});
        voice.sounding = false;
    }
}

std::vector<std::uint8_t> PianoRoll::png() const {
    double lowest = 48, highest = 84;   // at least three octaves, C3 to C6
    for (const Note& note : notes_) {
        lowest = std::min(lowest, std::floor(note.semitone));
        highest = std::max(highest, std::ceil(note.semitone));
    }
    const int lowSemitone = static_cast<int>(lowest) - 1, highSemitone = static_cast<int>(highest) + 1;
    const double pixelsPerTick = std::min(mostPixelsPerTick, widestImage / static_cast<double>(std::max<std::uint64_t>(endTick_, 1)));
    const int width = static_cast<int>(std::ceil(static_cast<double>(endTick_) * pixelsPerTick)) + 2 * margin;
    const int height = (highSemitone - lowSemitone) * pixelsPerSemitone + 2 * margin;
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
    auto put = [&](int x, int y, Rgb c) {
        if (x < 0 || y < 0 || x >= width || y >= height) return;
        std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
        p[0] = c.r, p[1] = c.g, p[2] = c.b;
    };
    auto xOf = [&](std::uint64_t tick) { return margin + static_cast<int>(std::lround(static_cast<double>(tick) * pixelsPerTick)); };
    auto yOf = [&](double semitone) {
        return margin + static_cast<int>(std::lround((highSemitone - semitone) * pixelsPerSemitone));
    };
    for (int y = 0; y < height; ++y) for (int x = 0; x < width; ++x) put(x, y, background);
    for (int semitone = lowSemitone; semitone <= highSemitone; ++semitone) {
        if (semitone % 12 != 0) continue;   // every C
        for (int x = 0; x < width; ++x) put(x, yOf(semitone), octaveLine);
    }
    for (const auto& [tick, line] : lines_) {
        if (line % linesPerBeat != 0) continue;
        const Rgb colour = line % linesPerBar == 0 ? barLine : beatLine;
        for (int y = 0; y < height; ++y) put(xOf(tick), y, colour);
    }
    for (const Note& note : notes_) {
        const Rgb colour = channelColours[static_cast<std::size_t>(note.channel)];
        const int x0 = xOf(note.start), x1 = std::max(xOf(note.end) - 1, x0 + 1);
        const int y0 = yOf(note.semitone) - noteHeight / 2;
        for (int x = x0; x < x1; ++x) {
            for (int y = y0; y < y0 + noteHeight; ++y) put(x, y, note.struck && x == x0 ? brighter(colour) : colour);
        }
    }
    return common::encodePng(width, height, rgb);
}

}  // namespace audio

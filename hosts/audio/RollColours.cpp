#include "audio/RollColours.hpp"

namespace audio {

namespace roll {

namespace {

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

}   // namespace

Rgb brighter(Rgb c) {
    auto up = [](std::uint8_t v) { return static_cast<std::uint8_t>(v + (255 - v) / 2); };
    return {up(c.r), up(c.g), up(c.b)};
}

Rgb colourOf(int channel) { return channelColours[static_cast<std::size_t>(channel)]; }

Rgb shaded(Rgb c, Loudness loudness) {
    constexpr std::array<int, 4> percent{0, 40, 65, 100};
    const int keep = percent[static_cast<std::size_t>(loudness)];
    auto mix = [keep](std::uint8_t v, std::uint8_t under) {
        return static_cast<std::uint8_t>((v * keep + under * (100 - keep)) / 100);
    };
    return {mix(c.r, background.r), mix(c.g, background.g), mix(c.b, background.b)};
}

}   // namespace roll

namespace {

std::array<std::uint8_t, 3> bytesOf(roll::Rgb colour) { return {colour.r, colour.g, colour.b}; }

}   // namespace

std::array<std::uint8_t, 3> rollColour(int channel, Loudness loudness) {
    return bytesOf(roll::shaded(roll::colourOf(channel), loudness));
}

std::array<std::uint8_t, 3> rollLineColour(int kind) {
    return bytesOf(roll::columnLines[static_cast<std::size_t>(kind)]);
}

}   // namespace audio

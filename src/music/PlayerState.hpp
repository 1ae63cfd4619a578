// The player's whole state: the module-wide position and tables, and one record per chip channel.
#pragma once

#include <array>
#include <cstdint>

namespace music {

constexpr int channelCount = 9;
constexpr int instrumentCount = 31;   // instrument numbers 1..31

// A RAD version 1 module: a byte image read in place, together with its size.
struct RadModule {
    const std::uint8_t* bytes = nullptr;
    std::uint32_t size = 0;
};

struct ChannelState {
    std::uint8_t carrierLevel = 0;   // shadow of the carrier's 40h-group register
    std::uint8_t fnumLow = 0;        // shadow of A0h + channel
    std::uint8_t keyBlock = 0;       // shadow of B0h + channel
    std::int8_t toneSlideSpeed = 1;
    std::uint16_t toneSlideTarget = 0;
    std::uint8_t toneSlideActive = 0;
    std::int8_t pitchSlide = 0;
    std::int8_t volumeSlide = 0;
};

struct PlayerState {
    std::array<std::uint16_t, instrumentCount> instrumentTable{};   // entry i-1 for instrument i; 0 = undefined
    std::array<ChannelState, channelCount> channels{};
    RadModule module;
    std::uint8_t speed = 0;
    std::uint8_t speedCountdown = 0;
    std::uint16_t orderLength = 0;
    std::uint16_t orderList = 0;
    std::uint16_t orderPosition = 0;
    std::uint16_t patternTable = 0;
    std::uint16_t linePointer = 0;
    std::uint8_t line = 0;
};

}   // namespace music

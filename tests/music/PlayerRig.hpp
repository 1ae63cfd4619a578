// A player on the recording test host, with helpers to start modules and read back what a tick wrote.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "ModuleBuilder.hpp"
#include "fake/FakePlatform.hpp"
#include "music/Player.hpp"

namespace musictest {

using Write = std::pair<std::uint8_t, std::uint8_t>;   // register, value
using Writes = std::vector<Write>;

// A yield is one retrace on the fake, so writes carry the number of yields before them.
class RetraceYield final : public music::DisplayYield {
public:
    explicit RetraceYield(fake::FakePlatform& machine) : machine_(machine) {}
    void yieldFrame() override { machine_.waitRetrace(); }

private:
    fake::FakePlatform& machine_;
};

struct PlayerRig {
    fake::FakePlatform chip;
    RetraceYield yield{chip};
    music::PlayerState player;
    Bytes image;

    bool start(Bytes bytes) {
        image = std::move(bytes);
        return music::startModule(player, music::RadModule{image.data(), static_cast<std::uint32_t>(image.size())},
                                  chip, yield);
    }
    bool start(ModuleBuilder& builder) { return start(builder.build()); }

    // The writes of the next `ticks` ticks.
    Writes tick(int ticks = 1) {
        chip.clearLogs();
        for (int i = 0; i < ticks; ++i) music::playerTick(player, chip);
        return writes();
    }
    // The writes of each of the next `ticks` ticks, one list per tick.
    std::vector<Writes> ticksApart(int ticks) {
        std::vector<Writes> out;
        for (int i = 0; i < ticks; ++i) out.push_back(tick());
        return out;
    }
    Writes writes() const {
        Writes out;
        for (const auto& write : chip.oplWrites()) out.emplace_back(write.reg, write.value);
        return out;
    }
};

// The values written to one register, in order.
inline std::vector<std::uint8_t> valuesOf(const Writes& writes, std::uint8_t reg) {
    std::vector<std::uint8_t> out;
    for (const auto& [r, v] : writes) {
        if (r == reg) out.push_back(v);
    }
    return out;
}

inline std::vector<std::uint8_t> registersOf(const Writes& writes) {
    std::vector<std::uint8_t> out;
    for (const auto& write : writes) out.push_back(write.first);
    return out;
}

// A channel's carrier register in group 40h, where set volume writes.
inline std::uint8_t carrierLevelRegister(int channel) {
    return static_cast<std::uint8_t>(music::operatorOffsets[channel] + 0x23);
}

// Marks a line as played: set volume on `channel` to the line's number writes 63 - number to the
// channel's carrier level register.
inline Entry marker(int channel, int number) { return effect(channel, 0xC, number); }

inline std::vector<int> markersOf(const Writes& writes, int channel) {
    std::vector<int> out;
    for (std::uint8_t value : valuesOf(writes, carrierLevelRegister(channel))) out.push_back(63 - (value & 0x3F));
    return out;
}

}   // namespace musictest

namespace musictest {

// The pitches a channel was set to, one per write of its A0h register. A note start writes A0h
// between the release (key-on clear) and the start (key-on set) and takes its block from the start;
// setPitch writes B0h first.
inline std::vector<int> pitchesOf(const Writes& writes, int channel) {
    std::vector<int> out;
    std::uint8_t keyBlock = 0;
    for (std::size_t i = 0; i < writes.size(); ++i) {
        const auto [reg, value] = writes[i];
        if (reg == 0xB0 + channel) keyBlock = value;
        if (reg != 0xA0 + channel) continue;
        music::ChannelState state;
        state.fnumLow = value;
        state.keyBlock = keyBlock;
        const bool noteStart = (keyBlock & 0x20) == 0 && i + 1 < writes.size() &&
                               writes[i + 1].first == 0xB0 + channel && (writes[i + 1].second & 0x20) != 0;
        if (noteStart) state.keyBlock = writes[i + 1].second;
        out.push_back(music::getPitch(state));
    }
    return out;
}

}   // namespace musictest

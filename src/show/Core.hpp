// Every byte the show mutates, as one plain value. A host holds one for the whole run;
// each test builds a fresh one.
#pragma once

#include <array>
#include <cstdint>

#include "data/BuiltInData.hpp"
#include "display/Effects.hpp"
#include "display/ScreenLayout.hpp"
#include "music/PlayerState.hpp"

namespace show {

constexpr int descriptionRows = display::descriptionAreaRows;
constexpr std::size_t descriptionBytes = display::descriptionAreaBytes;

struct ShowState {
    std::uint8_t selection = 0;
    std::uint8_t playingEntry = 0;
    std::uint8_t tickDivider = 0;
};

struct DescriptionBuffer {
    std::array<std::uint8_t, descriptionBytes> pixels{};
};

struct Core {
    ShowState show;
    display::Effects effects;
    music::PlayerState player;
    std::array<DescriptionBuffer, data::menuEntryCount> descriptions{};
};

}   // namespace show

// What each menu entry owns. Everything is addressed by index, since the description buffers
// live in the show's state and the table must stay valid for any copy of it.
#pragma once

#include <array>
#include <cstdint>

#include "data/BuiltInData.hpp"

namespace show {

struct MenuEntryRow {
    std::uint8_t descriptionStream;   // into data::descriptionTexts
    std::uint8_t descriptionBuffer;   // into Core::descriptions
    std::uint8_t module;              // into data::tuneModules
};

constexpr std::array<MenuEntryRow, data::menuEntryCount> menuEntryTable{{
    {0, 0, 0},
    {1, 1, 1},
    {2, 2, 2},
    {3, 3, 3},
    {4, 4, 4},
    {5, 5, 5},
    {6, 6, 6},
    {7, 7, 7},
    {8, 8, 8},
}};

}   // namespace show

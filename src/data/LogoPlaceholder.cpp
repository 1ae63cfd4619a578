// Placeholder logo and sprite palettes until the artwork lands.
#include "data/BuiltInData.hpp"

namespace data {
const std::array<std::uint8_t, logoBytes> logoImage{};
const std::array<Rgb6, 48> logoPalette{};
const std::array<Rgb6, 59> spritePalette{};
}  // namespace data

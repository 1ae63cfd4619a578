// Placeholder tunes until the compiled modules land: every entry is refused by the player.
#include "data/BuiltInData.hpp"

namespace data {
const std::array<std::span<const std::uint8_t>, menuEntryCount> tuneModules{};
}  // namespace data

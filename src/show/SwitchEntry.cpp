#include "show/SwitchEntry.hpp"

#include <algorithm>

#include "display/ScreenLayout.hpp"
#include "show/FrameYield.hpp"
#include "show/MenuEntryTable.hpp"

static_assert(show::descriptionBytes == display::descriptionAreaBytes, "a description fills the area exactly");

namespace show {

void switchEntry(Core& core, platform::Platform& platform) {
    FrameYield yield(core.effects, core.show, platform);
    std::uint8_t* area = platform.frameBuffer().pixels + display::descriptionAreaOffset;

    std::fill_n(area, display::descriptionAreaBytes, std::uint8_t{0});
    yield.yieldFrame();

    core.show.playingEntry = core.show.selection;
    const MenuEntryRow& entry = menuEntryTable[core.show.playingEntry];
    // Zero bytes are transparent, so particles drawn into the cleared area survive between the letters.
    const DescriptionBuffer& description = core.descriptions[entry.descriptionBuffer];
    for (std::size_t i = 0; i < display::descriptionAreaBytes; ++i) {
        if (description.pixels[i] != 0) area[i] = description.pixels[i];
    }
    yield.yieldFrame();

    // A rejected module leaves the switch in place; the show simply plays nothing new.
    const std::span<const std::uint8_t> module = data::tuneModules[entry.module];
    music::startModule(core.player, music::RadModule{module.data(), static_cast<std::uint32_t>(module.size())},
                       platform, yield);
    yield.yieldFrame();
}

}   // namespace show

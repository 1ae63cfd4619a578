// The palette the show starts with; the menu colours and the animated entries are written later.
#include "display/ScreenLayout.hpp"
#include "data/BuiltInData.hpp"

namespace display {

void loadStartUpPalette(platform::Platform& platform) {
    platform.writeDac(greyRampFirstEntry, greyRamp.data(), greyRamp.size());
    platform.writeDac(logoPaletteFirstEntry, data::logoPalette.data(), data::logoPalette.size());
    platform.writeDac(spritePaletteFirstEntry, data::spritePalette.data(), data::spritePalette.size());
}

}   // namespace display

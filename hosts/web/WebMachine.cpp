/*
 * Paces the show by the page's allowance of retraces and converts the paletted screen to RGBA.
 */
#include "web/WebMachine.hpp"

#include <algorithm>

#include "common/Png.hpp"

namespace web {

void WebMachine::waitRetrace() {
    // An answer of 3 covers this retrace and the next two; the floor of 1 keeps a 0 from wrapping
    // the decrement.
    if (budget_ == 0) budget_ = std::max<std::uint32_t>(1, wait_(retraces() + 1));
    --budget_;
    advanceRetrace();
    keyboard_.onRetrace();
}

void screenToRgba(const platform::FrameBuffer& screen, const common::Dac& dac, std::uint8_t* rgba) {
    // Converting the palette once leaves a 4-byte copy per pixel.
    std::uint8_t colours[platform::dacEntries][4];
    for (int i = 0; i < platform::dacEntries; ++i) {
        colours[i][0] = common::dacTo8Bit(dac[i].red);
        colours[i][1] = common::dacTo8Bit(dac[i].green);
        colours[i][2] = common::dacTo8Bit(dac[i].blue);
        colours[i][3] = 0xFF;
    }
    for (std::size_t p = 0; p < platform::visiblePixels; ++p) std::copy_n(colours[screen.pixels[p]], 4, rgba + 4 * p);
}

}   // namespace web

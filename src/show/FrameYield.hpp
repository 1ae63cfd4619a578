// One frame of the show from inside a long operation: wait for the retrace, then animate.
#pragma once

#include "display/FrameUpdate.hpp"
#include "music/Player.hpp"
#include "show/Core.hpp"

namespace show {

class FrameYield final : public music::DisplayYield {
public:
    FrameYield(display::Effects& effects, const ShowState& show, platform::Platform& platform)
        : effects_(effects), show_(show), platform_(platform) {}

    void yieldFrame() override {
        platform_.waitRetrace();
        display::frameUpdate(effects_, show_.selection, platform_);
    }

private:
    display::Effects& effects_;
    const ShowState& show_;
    platform::Platform& platform_;
};

}   // namespace show

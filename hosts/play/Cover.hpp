// A track's cover: the show's own screen while it plays that tune, its description under the
// menu, as a PNG at the 4:3 shape of the monitors of its day with sharp pixels (each screen
// pixel a block of 5 x 6, 1600 x 1200 in all).
#pragma once

#include "audio/TrackTags.hpp"

namespace play {

constexpr int coverColumnsPerPixel = 5;
constexpr int coverRowsPerPixel = 6;

// The screen as the show draws it after Down has been pressed `entry` times and then Enter.
audio::CoverPicture tuneCover(int entry);

}   // namespace play

// Where the module's ticks fall in its renderings. A rendering starts a tick before the player's
// first tick (the module's tick 0), so whatever the player writes on module tick T, a line's
// notes among it, sounds from the rendering's tick T + 1 (retrace-play's --opl-log shows a
// line's key-ons there). Every measure of the renderings places the module's ticks through
// renderedSeconds and moduleTickAt, so none of them times a note from the start of its line.
#pragma once

#include "ModuleReader.hpp"

namespace review {

// How long `ticks` ticks last.
inline double tickSeconds(long ticks) { return static_cast<double>(ticks) / tunec::ticksPerSecond; }
// Seconds into a rendering at which module tick `tick` plays.
double renderedSeconds(long tick);
inline double soundsFrom(const tunec::NoteEvent& e) { return renderedSeconds(e.tick); }

// The module tick playing `seconds` into a rendering; -1 before the first.
long moduleTickAt(double seconds);

}   // namespace review

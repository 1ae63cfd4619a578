// The show's entry point and its closing sequence.
#pragma once

#include "platform/Platform.hpp"
#include "show/Core.hpp"

namespace show {

// Runs start-up, the main loop and the closing sequence; returns once the show has asked DOS
// to terminate (or when the host ends the run from waitRetrace).
void runShow(Core& core, platform::Platform& platform);

// Silences the chip, plays the closing effect, restores text mode, prints the sign-off, terminates.
void closingSequence(platform::Platform& platform);

}   // namespace show

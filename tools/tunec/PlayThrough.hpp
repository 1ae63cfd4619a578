// A compiled module played by the player itself, tick by tick, on a chip that hears nothing: what
// the compiler checks against what a listener will hear (glides that arrive, notes held on pitch).
#pragma once

#include <cstdint>
#include <span>

#include "music/Player.hpp"

namespace tunec {

class PlayThrough {
public:
    explicit PlayThrough(std::span<const std::uint8_t> module);

    // Where the next tick plays, when it is a line tick: the pattern number and line.
    struct Next {
        bool lineTick = false;
        int pattern = 0;
        int line = 0;
    };
    Next next() const;
    music::TickReport tick();
    const music::PlayerState& player() const { return player_; }
    std::uint16_t pitch(int channel) const {
        return music::getPitch(player_.channels[static_cast<std::size_t>(channel)]);
    }

private:
    music::PlayerState player_;
};

// Pitches on the player's scale (344 steps an octave) and notes as semitones (12 × scientific
// octave + pitch class): cents from one to the other, and the note nearest to a pitch.
double pitchCents(std::uint16_t pitch, int semitone);
// Cents from a written semitone to what a channel's frequency registers hold.
double soundingCents(const music::ChannelState& state, int semitone);
double centsBetween(std::uint16_t pitch, std::uint16_t reference);
int nearestSemitone(std::uint16_t pitch);

}   // namespace tunec

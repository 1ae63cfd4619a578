// The notes of a tune decoded from the register stream: a key-on edge starts a note, F-number and
// block give its pitch. Where the decoder also hears the chip (FadeWatch), a note ends where it falls
// silent: a percussive note at the end of its decay, a released note at the end of its release, as a
// tail from its key-off on; without the chip a note ends at its key-off.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <utility>

#include "audio/Timeline.hpp"
#include "opl2/Registers.hpp"

namespace audio {

constexpr int rollChannels = opl2::channelCount;

// Every pitch the chip can sound, F-number 1 in block 0 (about -89) up to F-number 1023 in block 7
// (about 115), lies within these semitones, with room for a drawn note's height either side.
constexpr int rollTopSemitone = 118;
constexpr int rollBottomSemitone = -92;

// How loud each channel is heard, from 0 (silent: 30 dB or more under the loudest it has sounded) up
// through quiet (20 to 30 dB under) and half (10 to 20) to full (within 10 dB).
enum class Loudness : std::uint8_t { silent, quiet, half, full };
// A channel as the chip hears it: how loud it is, and how loud its total level lets it be (its
// envelopes at full), which is what a note struck since it was last heard struck at.
struct ChannelLoudness {
    Loudness now = Loudness::silent;
    Loudness reach = Loudness::silent;
};
using RollLoudness = std::array<ChannelLoudness, rollChannels>;

// A stretch of one note at one pitch: from tick `start` up to `end`, at `semitone` (69 = A 440 Hz).
struct RollNote {
    std::uint64_t start;
    std::uint64_t end;
    double semitone;
    int channel;
    bool struck;      // begun by a key-on, not a pitch change in a held note
    bool tail;        // after the key-off: the release fading out
    bool continued;   // the same note goes on in the next stretch (a slide, its release, a fade)
    Loudness loudness = Loudness::full;
};

// A note's whole sound, from its key-on to where it ends (silence, the next key-on, the end).
struct RollHit {
    std::uint64_t start;
    std::uint64_t end;
    int channel;
    double semitone;   // the struck pitch
    double drop;       // semitones its pitch fell below the struck pitch, at the lowest
    bool rhythm;       // struck by a rhythm-mode drum key
    bool fellSilent;   // faded out while its key was held (a decay to silence)
};

// Turns register writes into notes, each handed on when it ends.
class NoteDecoder {
public:
    // `clockHz`: the chip's clock, which sets the pitch an F-number makes. `listening`: whether heard()
    // will report the chip's levels; then a released note goes on as a tail until it falls silent.
    explicit NoteDecoder(std::function<void(const RollNote&)> noteEnded, std::uint64_t clockHz = chipMasterClockHz,
                         bool listening = false, std::function<void(const RollHit&)> hitEnded = {})
        : noteEnded_(std::move(noteEnded)), hitEnded_(std::move(hitEnded)), clockHz_(clockHz), listening_(listening) {}
    void write(std::uint64_t tick, std::uint8_t reg, std::uint8_t value);
    // At the start of `tick` the chip hears each channel so loud: the notes of the silent ones end.
    void heard(std::uint64_t tick, const RollLoudness& loudness);
    // Ends every note still sounding at `tick`.
    void end(std::uint64_t tick);

private:
    enum class Sound : std::uint8_t { none, held, tail, faded };
    struct Voice {
        std::uint16_t fnum = 0;
        std::uint8_t block = 0;
        bool channelKey = false;
        bool rhythmKey = false;
        Sound sound = Sound::none;
        std::uint64_t since = 0;
        double semitone = 0;
        bool struck = false;
        Loudness loudness = Loudness::full;
        // The hit under way, while sound is held or tail.
        std::uint64_t hitStart = 0;
        double hitSemitone = 0;
        double lowest = 0;
        bool hitRhythm = false;
    };
    void update(int channel, std::uint64_t tick, bool strike, bool rhythmMode);
    // Starts a stretch of the channel's note at its present pitch; a struck one starts a hit too.
    void begin(int channel, std::uint64_t tick, Sound sound, bool struck, bool rhythmMode);
    void closeStretch(int channel, std::uint64_t tick, bool continued = false);
    void closeHit(int channel, std::uint64_t tick, bool fellSilent);

    std::function<void(const RollNote&)> noteEnded_;
    std::function<void(const RollHit&)> hitEnded_;
    std::uint64_t clockHz_;
    bool listening_;
    bool rhythmMode_ = false;
    std::uint64_t lastHeard_ = 0;   // the tick heard() was last told of
    std::array<Voice, rollChannels> voices_{};
};

// The pitch of a channel's F-number and block on the chip, in semitones (69 = A 440 Hz).
double semitoneOf(std::uint16_t fnum, std::uint8_t block, std::uint64_t clockHz = chipMasterClockHz);

}   // namespace audio

// One pass of the order list on the player, following each melodic channel's written note.
#include "OffPitch.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>

#include "PlayThrough.hpp"
#include "music/OplRegisters.hpp"
#include "music/PlayerRules.hpp"

namespace tunec {
namespace {

// A stop for an order list that never reports a wrap; otherwise play() would not end.
constexpr long tickLimit = 2L * music::longestPassTicks;
// Serves as both mask and value: on OPL chips the low six bits of the level register are
// attenuation, and all ones is the quietest setting.
constexpr std::uint8_t silentLevel = 0x3F;
constexpr double centsPerSemitone = 100;

// The note a channel was last told to play. The last two fields cover only the current stretch off
// pitch, and settle() clears them.
struct Held {
    int semitone = 0;
    Spelling spelling;
    int sourceLine = 0;
    long offTicks = 0;   // how long it has been off its pitch, up to now
    double worstCents = 0;
};

struct Listening {
    const Tune& tune;
    std::vector<const Pattern*> patterns;   // by pattern number, as the writer numbers them
    PlayThrough run;
    std::array<std::optional<Held>, channelCount> held{};
    std::vector<Warning> warnings;

    // The ticks of one beat at the speed the tune plays at now.
    long beatTicks() const {
        if (!tune.groove.empty()) {
            const int cycle = std::accumulate(tune.groove.begin(), tune.groove.end(), 0);
            // A groove gives lines unequal lengths, so a beat uses their average: for a groove of
            // 4, 3, 3 and 4 lines a beat, 4 × 10 / 3 rounds to 13 ticks.
            return std::lround(static_cast<double>(tune.beatLines) * cycle / static_cast<double>(tune.groove.size()));
        }
        // Read from the player at the moment a stretch ends, so speed effects met during the pass
        // count.
        const auto speed = static_cast<int>(music::lineTicks(run.player().speed));
        return static_cast<long>(tune.beatLines) * speed;
    }

    // A stretch off pitch that has ended: reported when it lasted a beat or more.
    void settle(int c) {
        auto& note = held[static_cast<std::size_t>(c)];
        if (!note || note->offTicks == 0) return;
        if (note->offTicks >= beatTicks()) {
            const long cents = std::lround(note->worstCents);
            // A worst drift of -130 cents rounds to -1, so the message names the semitone below;
            // 40 cents rounds to 0 and names no other note.
            const int nearest = note->semitone + static_cast<int>(std::lround(note->worstCents / centsPerSemitone));
            warnings.push_back(
                {"off-pitch", note->sourceLine,
                 "channel " + tune.channels[static_cast<std::size_t>(c)].name + ": " +
                     noteName(note->semitone, note->spelling) + " sounds up to " + std::to_string(std::abs(cents)) +
                     " cents " + (cents > 0 ? "sharp" : "flat") +
                     (nearest != note->semitone ? " (near " + noteName(nearest, note->spelling) + ")" : "") + " for " +
                     std::to_string(note->offTicks) + " ticks, a beat or more: a slide moves it off its note"});
        }
        // Cleared for short stretches as well, so several brief drifts never add up to a beat.
        note->offTicks = 0;
        note->worstCents = 0;
    }

    void lineTick(const PlayThrough::Next& next) {
        if (static_cast<std::size_t>(next.pattern) >= patterns.size()) return;
        const Pattern& pattern = *patterns[static_cast<std::size_t>(next.pattern)];
        for (int c = 0; c < channelCount; ++c) {
            const auto& track = pattern.tracks[static_cast<std::size_t>(c)];
            auto it = track.find(next.line);
            if (it == track.end() || it->second.kind == Entry::Kind::effectOnly) continue;
            // Must come before the note is replaced, as the warning takes its name and source line
            // from the old one.
            settle(c);
            auto& note = held[static_cast<std::size_t>(c)];
            if (it->second.kind == Entry::Kind::keyOff) {
                note.reset();
            } else {
                note = Held{it->second.semitone, it->second.spelling, it->second.sourceLine};
            }
        }
    }

    void listen(int c) {
        auto& note = held[static_cast<std::size_t>(c)];
        if (!note) return;
        const music::ChannelState& state = run.player().channels[static_cast<std::size_t>(c)];
        const bool heard = (state.keyBlock & music::keyOnBit) != 0 && (state.carrierLevel & silentLevel) != silentLevel;
        // A glide on its way is not holding a pitch; it arrives or the compiler has refused it.
        const double cents = soundingCents(state, note->semitone);
        // Silence, a glide under way or a return to within the limit all end the stretch; exactly
        // 30 cents still counts as on pitch.
        if (!heard || state.toneSlideActive || std::abs(cents) <= offPitchCents) {
            settle(c);
            return;
        }
        ++note->offTicks;
        // Compared by size but stored with its sign, which settle() needs to say sharp or flat.
        if (std::abs(cents) > std::abs(note->worstCents)) note->worstCents = cents;
    }

    void play() {
        for (long tick = 0; tick < tickLimit; ++tick) {
            // Asked before the tick is run, so a new line's written notes are in place when
            // listen() measures that tick.
            const PlayThrough::Next next = run.next();
            if (next.lineTick) lineTick(next);
            const music::TickReport report = run.tick();
            for (int c = 0; c < channelCount; ++c)
                if (tune.channels[static_cast<std::size_t>(c)].role != "drums") listen(c);
            if (report.orderWrapped) break;
        }
        // A stretch still open when the pass ends has nothing left to close it, so it is settled
        // here.
        for (int c = 0; c < channelCount; ++c) settle(c);
    }
};

}   // namespace

std::vector<Warning> offPitchWarnings(const Tune& tune, std::span<const std::uint8_t> module) {
    Listening listening{tune, {}, PlayThrough(module), {}, {}};
    // Numbers patterns by first appearance: an order of A B A C gives 0, 1 and 2. This must match
    // the module's numbering, or lineTick() would read the wrong notes. Each name must also have a
    // pattern, which expandOrder() ensures, because the pointers are dereferenced unchecked.
    for (const auto& name : tune.order) {
        const Pattern* pattern = tune.findPattern(name);
        if (std::find(listening.patterns.begin(), listening.patterns.end(), pattern) == listening.patterns.end())
            listening.patterns.push_back(pattern);
    }
    listening.play();
    return listening.warnings;
}

}   // namespace tunec

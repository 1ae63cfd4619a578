// Glides carried across their note's lines, and checked by playing the module.
#include "Glides.hpp"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <set>

#include "PlayThrough.hpp"
#include "music/PlayerRules.hpp"

namespace tunec {
namespace {

// Glides are settled in two steps that share a GlidePlan. carryGlides fills the free lines after a
// tone slide with carried entries and records which glide sounds on which line; settleGlides then
// plays the module, notes the carried entries reached before the pitch had arrived, and erases the
// others. The plan's keys refer to the patterns as carryGlides left them, so both calls need the
// same patterns in that order. Settling follows the playing from line to line, and a glide that
// falls short ends it with a CompileError.
constexpr int passes = 2;   // the second pass starts from where the first one ends, as the loop does
constexpr long tickLimit = 2L * music::longestPassTicks;
constexpr int fastestGlide = 127;

// Rounds up, for a of zero or more and b above zero: 40 over 18 gives 57 / 18 = 3.
int ceilDiv(long a, long b) { return static_cast<int>((a + b - 1) / b); }

}   // namespace

// The pointer leads into glides, so it holds until that vector grows; lineTick compares such
// pointers to tell one glide from another.
const Glide* GlidePlan::find(std::size_t pattern, int channel, int line) const {
    auto it = at.find({pattern, channel, line});
    return it == at.end() ? nullptr : &glides[it->second];
}

GlidePlan carryGlides(std::vector<Pattern>& patterns) {
    GlidePlan plan;
    for (std::size_t p = 0; p < patterns.size(); ++p) {
        Pattern& pattern = patterns[p];
        for (int c = 0; c < channelCount; ++c) {
            auto& track = pattern.tracks[static_cast<std::size_t>(c)];
            constexpr std::size_t none = SIZE_MAX;
            std::size_t current = none;
            for (int line = 0; line < pattern.length; ++line) {
                auto it = track.find(line);
                if (it == track.end()) {
                    if (current == none) continue;
                    Entry carry;
                    carry.effect = effect::toneSlide;
                    carry.sourceLine = plan.glides[current].sourceLine;
                    carry.carried = true;
                    track[line] = carry;
                } else if (it->second.effect != effect::toneSlide || it->second.kind == Entry::Kind::keyOff) {
                    // An entry with another effect, or a key off, ends the glide, and its line
                    // stays out of the plan.
                    current = none;
                    continue;
                } else if (it->second.kind == Entry::Kind::note || current == none) {
                    current = plan.glides.size();
                    plan.glides.push_back(
                        {it->second.sourceLine, c, it->second.kind != Entry::Kind::note, it->second.spelling});
                }
                plan.at[{p, c, line}] = current;
            }
        }
    }
    return plan;
}

namespace {

struct Settling {
    const Tune& tune;
    std::vector<Pattern>& patterns;
    const GlidePlan& plan;
    PlayThrough run;
    std::array<const Glide*, channelCount> sounding{};
    std::array<std::uint16_t, channelCount> startPitch{};
    std::array<long, channelCount> ticksIn{};
    std::set<std::tuple<std::size_t, int, int>> needed;

    [[noreturn]] void refuse(int c, const Glide& glide) const {
        const music::ChannelState& state = run.player().channels[static_cast<std::size_t>(c)];
        const std::uint16_t at = run.pitch(c);
        const std::uint16_t target = state.toneSlideTarget;
        const long distance = std::abs(static_cast<long>(target) - startPitch[static_cast<std::size_t>(c)]);
        const long left = std::abs(static_cast<long>(target) - at);
        const auto speed = static_cast<int>(music::lineTicks(run.player().speed));
        const int perTick = std::max(1, std::abs(static_cast<int>(state.toneSlideSpeed)));
        const long ticks = std::max(1L, ticksIn[static_cast<std::size_t>(c)]);
        // The smallest whole step per tick that covers the distance in the ticks the glide had:
        // 100 steps in 30 ticks need 4.
        const int porta = ceilDiv(distance, ticks);
        std::string fix =
            porta <= fastestGlide ? "write (porta " + std::to_string(porta) + ") or give the note " : "give the note ";
        fix += std::to_string(ceilDiv(left, static_cast<long>(perTick) * speed)) + " more lines";
        throw CompileError(
            tune.file, glide.sourceLine,
            "channel " + tune.channels[static_cast<std::size_t>(c)].name + ": the glide to " +
                noteName(nearestSemitone(target), glide.spelling) + " from " +
                noteName(nearestSemitone(startPitch[static_cast<std::size_t>(c)]), glide.spelling) +
                " does not arrive within its note: at " + std::to_string(perTick) + " steps a tick for " +
                std::to_string(ticks) + " ticks it stops " + std::to_string(left) + " steps (" +
                std::to_string(std::lround(std::abs(centsBetween(at, target)))) + " cents) short; " + fix);
    }

    // Runs before the line's first tick, so the pitches are those the previous line left. The
    // check for a glide cut short comes first, since a new glide overwrites startPitch and
    // ticksIn, which refuse reports.
    void lineTick(const PlayThrough::Next& next) {
        const auto p = static_cast<std::size_t>(next.pattern);
        for (int c = 0; c < channelCount; ++c) {
            const auto cc = static_cast<std::size_t>(c);
            const Glide* here = p < patterns.size() ? plan.find(p, c, next.line) : nullptr;
            const bool arrived = run.pitch(c) == run.player().channels[cc].toneSlideTarget;
            // A glide ends where its note does; one that goes on in the next pattern by a slide
            // written there has not ended yet.
            if (sounding[cc] && here != sounding[cc] && !(here && here->continuation) && !arrived)
                refuse(c, *sounding[cc]);
            // A pattern can play several times from different pitches; one play that still has
            // distance to cover is enough to keep the entry.
            if (here && !arrived) {
                auto entry = patterns[p].tracks[cc].find(next.line);
                if (entry != patterns[p].tracks[cc].end() && entry->second.carried) needed.insert({p, c, next.line});
            }
            if (here && here != sounding[cc]) {
                startPitch[cc] = run.pitch(c);
                ticksIn[cc] = 0;
            }
            sounding[cc] = here;
        }
    }

    void play() {
        int wraps = 0;
        for (long tick = 0; tick < tickLimit; ++tick) {
            const PlayThrough::Next next = run.next();
            // Done before the break, so that a glide sounding up to the last wrap is still checked
            // against the line that follows it.
            if (next.lineTick) lineTick(next);
            if (wraps == passes) break;
            const music::TickReport report = run.tick();
            for (int c = 0; c < channelCount; ++c)
                if (sounding[static_cast<std::size_t>(c)]) ++ticksIn[static_cast<std::size_t>(c)];
            if (report.orderWrapped) ++wraps;
        }
    }
};

}   // namespace

void settleGlides(const Tune& tune, std::vector<Pattern>& patterns, const GlidePlan& plan,
                  std::span<const std::uint8_t> module) {
    if (plan.glides.empty()) return;
    Settling settling{tune, patterns, plan, PlayThrough(module), {}, {}, {}, {}};
    settling.play();
    // Entries are erased once playing is over, as a later pass can need a line an earlier one did
    // not. A pattern that was not played loses all its carried entries.
    for (std::size_t p = 0; p < patterns.size(); ++p)
        for (int c = 0; c < channelCount; ++c) {
            auto& track = patterns[p].tracks[static_cast<std::size_t>(c)];
            for (auto it = track.begin(); it != track.end();)
                it = it->second.carried && !settling.needed.count({p, c, it->first}) ? track.erase(it) : std::next(it);
        }
}

}   // namespace tunec

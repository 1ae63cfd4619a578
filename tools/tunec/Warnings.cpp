// The played-through checks: one pass of the order list, each channel's notes as spans of ticks.
#include "Warnings.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "OffPitch.hpp"
#include "Parser.hpp"
#include "Writer.hpp"
#include "music/Player.hpp"
#include "music/PlayerRules.hpp"
#include "opl2/Chip.hpp"
#include "show/TickRate.hpp"

namespace tunec {
namespace {

constexpr long percussiveHoldTicks = 18;   // a percussive note counts as sounding for about half a second
constexpr long rubTicks = 12;              // a third of a second: longer than a passing note
constexpr double fullLevelDb = 12;         // a restart within this much of full level clicks
constexpr double releasedClickDb = 30;     // a released note still louder than this below full clicks when restarted
constexpr double sustainStepDb = 3;
constexpr int deepestSustain = 15;   // the sustain level whose step is the whole range
constexpr double volumeStepDb = 0.75;
constexpr int fullVolume = music::maxVolume;

// The chip's envelope: a rate R (1..15) runs at 4R plus the note's key scale (its octave and upper
// F-number bit: a quarter of it, or all of it with ksr); at 4H + L the level falls by
// (4 + L) × 2^(H − 15) steps of 0.1875 dB a chip sample, on average, and a falling envelope stops
// at 96 dB below full.
constexpr double envelopeStepDb = 0.1875;
constexpr double silentDb = 96;
constexpr double chipSamplesPerTick =
    static_cast<double>(opl2::masterClockHz) / opl2::clocksPerSample / show::playerTickRateHz;
constexpr int highestRate = 60;

// The key scale of a note as the module places it: C belongs to the octave below its name.
int keyScale(int semitone, bool ksr) {
    const int block = semitone % 12 == 0 ? semitone / 12 - 1 : semitone / 12;
    const int note = semitone % 12 == 0 ? 12 : semitone % 12;
    const int code = std::clamp(block, 0, 7) * 2 + (music::noteTable[static_cast<std::size_t>(note - 1)] >> 9 & 1);
    return ksr ? code : code >> 2;
}

double fallDbPerTick(int rate, int scale) {
    if (rate == 0) return 0;
    const int effective = std::min(highestRate, 4 * rate + scale);
    return (4 + (effective & 3)) * std::ldexp(1.0, (effective >> 2) - 15) * envelopeStepDb * chipSamplesPerTick;
}

// How far below full level a note's carrier has fallen `ticks` after its start: at the decay rate
// to the sustain level, where a sustained note holds and a percussive one falls on at the release
// rate. The attack is taken as instant.
double envelopeDb(const Operator& carrier, int scale, long ticks) {
    const double sustainDb = carrier.sustain == deepestSustain ? 93 : carrier.sustain * sustainStepDb;
    const double decay = fallDbPerTick(carrier.decay, scale), release = fallDbPerTick(carrier.release, scale);
    const double t = static_cast<double>(ticks);
    if (decay == 0 || t * decay <= sustainDb) return t * decay;
    if (carrier.sustained) return sustainDb;
    return std::min(silentDb, sustainDb + (t - sustainDb / decay) * release);
}

struct Span {
    int channel = 0;
    int semitone = 0;
    Spelling spelling;
    long start = 0;
    long end = 0;   // when the next event on the channel or a key-off ends it
    int sourceLine = 0;
    int line = 0;   // in the pattern it starts in
    const Instrument* instrument = nullptr;
    const std::string* pattern = nullptr;   // the pattern it starts in
    int volume = fullVolume;
    bool echoed = false;    // an echo the compiler made: its source line is that of its source's note
    bool open = false;      // still sounding where the walk is
    long releasedAt = -1;   // when an 'off' released it
    int releaseRate = 0;

    bool sustained() const { return instrument && instrument->carrier.sustained; }
    long soundingEnd() const { return sustained() ? end : std::min(end, start + percussiveHoldTicks); }
    // Below full level at `at`: the envelope and the channel's volume together; after an 'off'
    // the envelope falls on from where it was at the release rate.
    double attenuationDb(long at) const {
        const long held = releasedAt < 0 ? at : std::min(at, releasedAt);
        const int scale = instrument ? keyScale(semitone, instrument->carrier.ksr) : 0;
        double db = (instrument ? envelopeDb(instrument->carrier, scale, held - start) : 0) +
                    (fullVolume - volume) * volumeStepDb;
        if (at > held) db += fallDbPerTick(releaseRate, scale) * static_cast<double>(at - held);
        return std::min(db, silentDb);
    }
};

struct Walk {
    const Tune& tune;
    std::vector<Warning> warnings;
    std::vector<Span> spans;
    std::array<std::optional<std::size_t>, channelCount> current{};    // the channel's sounding span
    std::array<std::optional<std::size_t>, channelCount> released{};   // the channel's last note let go with 'off'
    std::set<std::pair<int, std::string>> ringing;                     // (note line, pattern) reported
    const Pattern* playing = nullptr;

    void close(int channel, long at) {
        auto& open = current[static_cast<std::size_t>(channel)];
        if (!open) return;
        spans[*open].end = at;
        spans[*open].open = false;
        open.reset();
    }

    const Span* sounding(int channel) const {
        const auto& open = current[static_cast<std::size_t>(channel)];
        return open ? &spans[*open] : nullptr;
    }

    const Channel& channelOf(int c) const { return tune.channels[static_cast<std::size_t>(c)]; }

    void enterPattern(const Pattern& pattern) {
        for (int c = 0; c < channelCount; ++c) {
            const Span* note = sounding(c);
            if (!pattern.tracks[static_cast<std::size_t>(c)].empty() || !note || !note->sustained() ||
                note->volume == 0)
                continue;
            if (!ringing.insert({note->sourceLine, pattern.name}).second) continue;
            warnings.push_back({"rings", note->sourceLine,
                                "channel " + channelOf(c).name + ": " + noteName(note->semitone, note->spelling) +
                                    " keeps sounding through pattern " + pattern.name +
                                    ", which never writes the channel (end it with 'off' or write the channel there)"});
        }
    }

    // Where an earlier note came from, when it is not the pattern playing.
    std::string from(const Span& note) const {
        return note.pattern && playing && *note.pattern != playing->name
                   ? " (left over from pattern " + *note.pattern + ")"
                   : "";
    }

    // A note left over from another pattern, as a restart names it. An echo's note there is one
    // whose tail the pattern after could not take, ringing on where its release was dropped:
    // the remedy lies in the source's notes or the new pattern's start.
    bool ringingEcho(const Span& note) const { return note.echoed && !from(note).empty(); }

    std::string leftOver(const Span& note) const {
        if (!ringingEcho(note)) return noteName(note.semitone, note.spelling) + from(note);
        return rubbing(note, false) + ", which rings into pattern " + playing->name;
    }

    std::string echoSource(const Span& note) const {
        return channelOf(channelOf(note.channel).echoSource).name + "'s " + noteName(note.semitone, note.spelling);
    }

    std::string laterStart() const { return "start this channel's notes in pattern " + playing->name + " later"; }

    std::string echoRemedy(const Span& note) const {
        const Pattern* home = tune.findPattern(*note.pattern);
        if (home && note.line == home->length - 1)
            return "its echo starts on the last line of pattern " + *note.pattern +
                   ", too late to be released there: move " + echoSource(note) +
                   " a line or more earlier, or leave this channel's first line in pattern " + playing->name + " free";
        return "end " + echoSource(note) + " sooner so that its echo ends in pattern " + *note.pattern + ", or " +
               laterStart();
    }

    void play(int c, const Entry& entry, long at, int line) {
        const Span* before = sounding(c);
        if (entry.kind == Entry::Kind::keyOff) {
            auto& open = current[static_cast<std::size_t>(c)];
            released[static_cast<std::size_t>(c)].reset();
            if (open && entry.instrument != silentInstrument) {
                const Instrument* loaded = entry.instrument.empty() ? nullptr : tune.findInstrument(entry.instrument);
                Span& note = spans[*open];
                note.releasedAt = at;
                note.releaseRate =
                    (loaded ? loaded : note.instrument) ? (loaded ? loaded : note.instrument)->carrier.release : 15;
                released[static_cast<std::size_t>(c)] = *open;
            }
            close(c, at);
        } else if (entry.kind == Entry::Kind::note) {
            const bool glide = entry.instrument.empty();
            Span next;
            next.channel = c;
            next.semitone = entry.semitone;
            next.spelling = entry.spelling;
            next.start = at;
            next.sourceLine = entry.sourceLine;
            next.line = line;
            next.pattern = playing ? &playing->name : nullptr;
            next.echoed = channelOf(c).echoSource >= 0 && playing && !playing->written[static_cast<std::size_t>(c)];
            next.open = true;
            if (glide && before) {
                next.instrument = before->instrument;
                next.volume = before->volume;
            } else if (!glide) {
                next.instrument = tune.findInstrument(entry.instrument);
                next.volume = next.instrument ? music::volumeOfLevel(next.instrument->carrier.level) : fullVolume;
                const std::string restarts = "channel " + channelOf(c).name + ": " + rubbing(next) +
                                             (next.echoed ? ", restarts " : " restarts ");
                if (before && before->volume > 0 && before->attenuationDb(at) <= fullLevelDb)
                    warnings.push_back(
                        {"restart", entry.sourceLine,
                         restarts + leftOver(*before) + " while it still sounds near full level, a click (" +
                             (ringingEcho(*before) ? echoRemedy(*before)
                                                   : "release it first with 'off', give it a faster decay, or use "
                                                     "another channel") +
                             ")"});
                if (const auto& let = released[static_cast<std::size_t>(c)]; !before && let) {
                    const Span& last = spans[*let];
                    const double db = last.attenuationDb(at);
                    if (last.volume > 0 && db < releasedClickDb)
                        warnings.push_back(
                            {"restart", entry.sourceLine,
                             restarts + leftOver(last) + ", released " + std::to_string(at - last.releasedAt) +
                                 (at - last.releasedAt == 1 ? " tick" : " ticks") + " before and still at about -" +
                                 std::to_string(static_cast<int>(std::lround(db))) +
                                 " dB, a click (give its instrument a faster carrier release, " +
                                 (ringingEcho(last) ? "end " + echoSource(last) + " sooner, or " + laterStart()
                                                    : "release it earlier, or use another channel") +
                                 ")"});
                }
            }
            released[static_cast<std::size_t>(c)].reset();
            close(c, at);
            current[static_cast<std::size_t>(c)] = spans.size();
            spans.push_back(next);
        }
        if (entry.effect == effect::setVolume)
            if (auto& open = current[static_cast<std::size_t>(c)]) {
                spans[*open].volume = std::min<int>(fullVolume, entry.parameter);
                if (entry.parameter == 0) close(c, at);
            }
    }

    void run() {
        long at = 0;
        int speed = tune.speed;
        for (const auto& name : tune.order) {
            const Pattern* pattern = tune.findPattern(name);
            if (!pattern) continue;
            playing = pattern;
            enterPattern(*pattern);
            for (int line = 0; line < pattern->length; ++line) {
                if (!tune.groove.empty()) speed = tune.groove[static_cast<std::size_t>(line) % tune.groove.size()];
                for (int c = 0; c < channelCount; ++c) {
                    const auto& track = pattern->tracks[static_cast<std::size_t>(c)];
                    auto it = track.find(line);
                    if (it == track.end()) continue;
                    if (it->second.effect == effect::setSpeed) speed = it->second.parameter;
                    play(c, it->second, at, line);
                }
                at += speed;
            }
        }
        for (int c = 0; c < channelCount; ++c) close(c, at);
    }

    // A note as a rub names it: one the source wrote by its pitch; an echo by the note it echoes,
    // which is the one to change.
    std::string rubbing(const Span& note, bool late = true) const {
        const Channel& echo = channelOf(note.channel);
        if (!note.echoed) return noteName(note.semitone, note.spelling);
        return "the echo of " + channelOf(echo.echoSource).name + "'s " + noteName(note.semitone, note.spelling) +
               " (file line " + std::to_string(note.sourceLine) + ")" +
               (late ? ", " + std::to_string(echo.echoDelay) + (echo.echoDelay == 1 ? " line" : " lines") + " late"
                     : "");
    }

    bool related(int a, int b) const { return channelOf(a).echoSource == b || channelOf(b).echoSource == a; }
    bool melodic(int c) const { return channelOf(c).role != "drums"; }

    // A note that sounds together with notes a minor second or ninth away on another channel for
    // longer than a passing note: reported once for each held note and channel.
    void findRubs() {
        std::vector<std::size_t> byStart(spans.size());
        for (std::size_t i = 0; i < spans.size(); ++i) byStart[i] = i;
        std::sort(byStart.begin(), byStart.end(),
                  [&](std::size_t a, std::size_t b) { return spans[a].start < spans[b].start; });
        std::set<std::pair<int, int>> reported;   // source lines of the held note and the one against it
        for (const Span& held : spans) {
            if (!melodic(held.channel) || held.volume == 0) continue;
            std::map<int, std::pair<long, const Span*>> against;   // channel: ticks, first note
            auto first = std::lower_bound(byStart.begin(), byStart.end(), held.start,
                                          [&](std::size_t i, long start) { return spans[i].start < start; });
            for (auto it = first; it != byStart.end() && spans[*it].start < held.soundingEnd(); ++it) {
                const Span& other = spans[*it];
                if (other.channel == held.channel || !melodic(other.channel) || related(held.channel, other.channel) ||
                    other.volume == 0)
                    continue;
                // A minor second or ninth: the upper note a semitone above the lower's pitch class
                // (a major seventh, a semitone below an octave, is a chord tone of its own).
                if (std::abs(other.semitone - held.semitone) % 12 != 1) continue;
                const long overlap = std::min(held.soundingEnd(), other.soundingEnd()) - other.start;
                if (overlap <= 0) continue;
                auto& sum = against[other.channel];
                if (!sum.second) sum.second = &other;
                sum.first += overlap;
            }
            for (const auto& [channel, sum] : against) {
                const Span& other = *sum.second;
                if (sum.first < rubTicks || tune.isIntended({"rub", held.sourceLine, ""})) continue;
                if (!reported
                         .insert(
                             {std::min(held.sourceLine, other.sourceLine), std::max(held.sourceLine, other.sourceLine)})
                         .second)
                    continue;
                // Said at a note the source wrote where there is one: the later note, or the held one
                // when the later is an echo.
                const bool heldSpeaks = other.echoed && !held.echoed;
                const Span& said = heldSpeaks ? held : other;
                const Span& to = heldSpeaks ? other : held;
                warnings.push_back({"rub", said.sourceLine,
                                    "channel " + channelOf(said.channel).name + ": " + rubbing(said) +
                                        (said.echoed ? ", sounds" : " sounds") + " a semitone from " + rubbing(to) +
                                        (to.echoed ? " on channel " : " held on channel ") +
                                        channelOf(to.channel).name + (to.echoed ? ", for " : " for ") +
                                        std::to_string(sum.first) + " ticks"});
            }
        }
    }
};

}   // namespace

std::vector<Warning> checkTune(const Tune& tune) {
    Walk walk{tune, tune.warnings, {}, {}, {}, {}, nullptr};
    walk.run();
    walk.findRubs();
    for (Warning& warning : offPitchWarnings(tune, writeModule(tune))) walk.warnings.push_back(std::move(warning));
    // One warning of a kind a line: the first found, with how often the line gives it.
    std::vector<Warning> kept;
    std::map<std::pair<int, std::string>, std::pair<std::size_t, int>> seen;   // (line, kind): index, times
    for (const auto& warning : walk.warnings) {
        if (tune.isIntended(warning)) continue;
        auto [it, fresh] = seen.try_emplace({warning.line, warning.kind}, kept.size(), 0);
        if (fresh) kept.push_back(warning);
        ++it->second.second;
    }
    for (const auto& [where, found] : seen)
        if (found.second > 1) kept[found.first].message += "; " + std::to_string(found.second) + " times on this line";
    std::stable_sort(kept.begin(), kept.end(), [](const Warning& a, const Warning& b) { return a.line < b.line; });
    return kept;
}

std::string describe(const Tune& tune, const Warning& warning) {
    return tune.file + ":" + std::to_string(warning.line) + ": warning: " + warning.message + " [" + warning.kind + "]";
}

}   // namespace tunec

// The renderings measured against what the player does: the module is played again, tick by
// tick, to know where each section starts and where a glide is still on its way.
#include "Listening.hpp"

#include <algorithm>
#include <cmath>

#include "Loudness.hpp"
#include "NoteTimes.hpp"
#include "PitchTrack.hpp"
#include "PlayThrough.hpp"
#include "SoundMeasures.hpp"
#include "music/Player.hpp"
#include "opl2/Chip.hpp"

namespace review {
namespace {

// Replays the module tick by tick and holds that clock against the rendered mix and the
// single-channel stems. listen builds one Context, which must have its stems and instrument names
// before the four measures read it. Each measure fills its own fields of the result and reads none
// that another wrote, so their order is free. Ticks turn into seconds through renderedSeconds, and
// a channel without a stem is passed over by the measures that need one. climax works afterwards
// on the sections and verse level left in the result.
constexpr double chipRateHz = static_cast<double>(opl2::masterClockHz) / opl2::clocksPerSample;
constexpr int fnumberOctaveShift = 20;
constexpr double heardLevel = 0.001;      // -60 dB of full scale, as loudness weighs it
constexpr std::size_t strongShare = 95;   // percentile
constexpr double underOwnStrong = 0.1;    // -20 dB
constexpr int semitonesPerOctave = 12;

struct Played {
    std::vector<int> positionAt;                                  // per tick, the order position it plays
    std::array<std::vector<bool>, tunec::channelCount> gliding;   // per tick, a glide still on its way after it
};

// Both records get one entry per tick, so a module tick indexes them directly. The order position
// is taken before the tick runs and only on line ticks; the ticks between keep their line's
// position. The glide flag is read after the tick, so it tells whether the slide goes on beyond
// it.
Played playAgain(std::span<const std::uint8_t> module, long ticks) {
    Played played;
    tunec::PlayThrough run(module);
    int position = 0;
    for (long t = 0; t < ticks; ++t) {
        if (run.next().lineTick) position = run.player().orderPosition;
        played.positionAt.push_back(position);
        run.tick();
        for (std::size_t c = 0; c < tunec::channelCount; ++c)
            played.gliding[c].push_back(run.player().channels[c].toneSlideActive != 0);
    }
    return played;
}

// The frequency whose whole multiples a note's partials are when it is in tune: the chip's
// frequency for the written note, halved when an operator runs at x0.5.
double baseHz(int semitone, const std::optional<std::array<std::uint8_t, 11>>& registers) {
    // The note table runs from one semitone above C up to the next C, so a multiple of 12 is the
    // last entry of the octave below. Semitone 48 gives octave 3 and note 12 (index 11); semitone
    // 49 gives octave 4 and note 1 (index 0).
    const bool c = semitone % semitonesPerOctave == 0;
    const int octave = c ? semitone / semitonesPerOctave - 1 : semitone / semitonesPerOctave;
    const int note = c ? semitonesPerOctave : semitone % semitonesPerOctave;
    double hz = music::noteTable[static_cast<std::size_t>(note - 1)] * chipRateHz /
                std::ldexp(1.0, fnumberOctaveShift - octave);
    // A multiplier nibble of 0 is the chip's x0.5. One such operator is enough to halve the base,
    // because its partials fall between the multiples of the written frequency. Without registers
    // the base stays as written.
    if (registers && (((*registers)[0] & 0x0F) == 0 || ((*registers)[1] & 0x0F) == 0)) hz /= 2;
    return hz;
}

// An instrument whose modulator feeds itself at the strongest feedback: noise, with no pitch to hear.
bool noise(const std::optional<std::array<std::uint8_t, 11>>& registers) {
    constexpr std::size_t feedbackByte = 8;
    constexpr int noiseFeedback = 7;
    // Feedback sits in bits 1 to 3, so the shift drops bit 0: 0x0E and 0x0F both read as 7.
    // Unknown registers count as pitched.
    return registers && (((*registers)[feedbackByte] >> 1) & 7) == noiseFeedback;
}

// The values must not be empty; both callers check first. An even count gives the upper of the
// middle two: of 1, 2, 3, 4 it returns 3.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The tune and summary are held by reference and must outlive the context. An empty stem means its
// rendering could not be had.
struct Context {
    const tunec::Tune& tune;
    const tunec::ModuleSummary& summary;
    Played played;
    std::array<std::optional<Pcm>, tunec::channelCount> stems;
    std::map<int, std::string> instrumentNames;   // by module instrument number

    bool drums(int c) const { return tune.channels[static_cast<std::size_t>(c)].role == "drums"; }

    // The pointers lead into summary.events and keep its order. Callers take the next entry as the
    // end of the one before, so a channel's events must come in tick order.
    std::vector<const tunec::NoteEvent*> eventsOf(int c) const {
        std::vector<const tunec::NoteEvent*> events;
        for (const auto& e : summary.events)
            if (e.channel == c) events.push_back(&e);
        return events;
    }

    int sourceLine(const tunec::NoteEvent& e) const {
        // Order positions of the module can be looked up in the tune only while both orders have
        // the same length; otherwise a line from the wrong pattern could be named.
        if (tune.order.size() != summary.order.size() || static_cast<std::size_t>(e.orderPosition) >= tune.order.size())
            return 0;
        const tunec::Pattern* pattern = tune.findPattern(tune.order[static_cast<std::size_t>(e.orderPosition)]);
        if (!pattern) return 0;
        const auto& track = pattern->tracks[static_cast<std::size_t>(e.channel)];
        auto it = track.find(e.line);
        return it == track.end() ? 0 : it->second.sourceLine;
    }

    double beatSeconds() const {
        // Uses the average line length over the loop: 384 ticks over 64 lines are 6 ticks a line,
        // so 4 lines to the beat make 24 ticks. At least one line is assumed, to keep the division
        // valid.
        const double lines = static_cast<double>(std::max<std::size_t>(1, summary.playedLines.size()));
        return tickSeconds(summary.loopTicks) / lines * tune.beatLines;
    }
};

void findOffPitch(const Context& context, TuneListening& result) {
    for (int c = 0; c < tunec::channelCount; ++c) {
        const auto& stem = context.stems[static_cast<std::size_t>(c)];
        if (!stem || context.drums(c)) continue;
        const auto events = context.eventsOf(c);
        std::vector<WrittenNote> notes;
        // Runs parallel to notes, since skipped events make their indexes differ from those of
        // events. The two must be pushed together, because off.note indexes both.
        std::vector<const tunec::NoteEvent*> written;
        for (std::size_t i = 0; i < events.size(); ++i) {
            const auto& e = *events[i];
            if (e.semitone < 0 || e.volume == 0 ||
                noise(context.summary.instruments[static_cast<std::size_t>(e.instrument)]))
                continue;
            if (context.tune.isIntended({"off-pitch", context.sourceLine(e), ""})) continue;
            // The next event ends the note even if it is itself skipped above, such as one with
            // volume 0.
            const long end = i + 1 < events.size() ? events[i + 1]->tick : context.summary.loopTicks;
            long settled = e.tick;
            const auto& gliding = context.played.gliding[static_cast<std::size_t>(c)];
            // Finds the first tick after which no glide is under way. With a note at tick 10 and
            // the flag set on ticks 10 to 14, settled is 15 and listening starts at tick 16. A
            // glide that lasts to the note's end puts the start beyond it, so the note yields no
            // frames.
            while (settled < end && static_cast<std::size_t>(settled) < gliding.size() &&
                   gliding[static_cast<std::size_t>(settled)])
                ++settled;
            notes.push_back({soundsFrom(e), renderedSeconds(end), renderedSeconds(settled + 1),
                             baseHz(e.semitone, context.summary.instruments[static_cast<std::size_t>(e.instrument)])});
            written.push_back(&e);
        }
        PitchListener listener(stem->samples, stem->rate);
        // A beat is the shortest stretch reported; briefer deviations are dropped.
        for (const OffStretch& off : offPitchStretches(listener, notes, context.beatSeconds())) {
            const auto& e = *written[off.note];
            result.offPitch.push_back({c, e.semitone, context.sourceLine(e), off.startSeconds, off.seconds, off.cents});
        }
    }
    // Findings were gathered channel by channel; this puts them in order of time.
    std::sort(result.offPitch.begin(), result.offPitch.end(),
              [](const OffPitchFinding& a, const OffPitchFinding& b) { return a.startSeconds < b.startSeconds; });
}

void measureSections(const Context& context, const Pcm& mix, TuneListening& result) {
    const LoudnessBlocks blocks = loudnessBlocks(mix.samples, mix.rate);
    const auto& positions = context.played.positionAt;
    for (std::size_t t = 0; t < positions.size(); ++t) {
        // A section begins where the position changes. The same pattern at two successive
        // positions makes two sections, while a position that directly repeats itself stays one.
        if (t > 0 && positions[t] == positions[t - 1]) continue;
        const auto p = static_cast<std::size_t>(positions[t]);
        Section section;
        section.name = p < context.tune.order.size() ? context.tune.order[p] : "position " + std::to_string(p);
        section.startSeconds = renderedSeconds(static_cast<long>(t));
        section.verse = std::find(context.tune.verses.begin(), context.tune.verses.end(), section.name) !=
                        context.tune.verses.end();
        result.sections.push_back(section);
    }
    const double end = renderedSeconds(static_cast<long>(positions.size()));
    // Loudness needs a second pass, because a section ends where the next one starts, and that is
    // known only once all are listed.
    for (std::size_t i = 0; i < result.sections.size(); ++i)
        result.sections[i].lufs =
            integratedLoudness(blocks, result.sections[i].startSeconds,
                               i + 1 < result.sections.size() ? result.sections[i + 1].startSeconds : end);
    // The verses' level: their loudness together (as energy), or the median section's.
    std::vector<double> verse, all;
    for (const Section& s : result.sections) {
        if (!s.lufs) continue;
        all.push_back(*s.lufs);
        // Verses are averaged as energy, each with equal weight whatever its length: -10 and -20
        // LUFS become 0.1 and 0.01, whose mean 0.055 is -12.6 LUFS, not -15.
        if (s.verse) verse.push_back(std::pow(10.0, *s.lufs / 10));
    }
    if (!verse.empty()) {
        double energy = 0;
        for (double v : verse) energy += v / static_cast<double>(verse.size());
        // When verses are named but none has a loudness, the list is empty too and the median
        // below steps in.
        result.verseLufs = 10 * std::log10(energy);
    } else if (!all.empty()) {
        result.verseLufs = median(all);
    }
}

void measureDrums(const Context& context, TuneListening& result) {
    for (int c = 0; c < tunec::channelCount; ++c) {
        const auto& stem = context.stems[static_cast<std::size_t>(c)];
        if (!stem || !context.drums(c)) continue;
        const auto events = context.eventsOf(c);
        // Keyed by name, so instruments sharing a name on this channel are counted as one drum.
        std::map<std::string, std::vector<double>> figures;
        std::map<std::string, int> hits;
        for (std::size_t i = 0; i < events.size(); ++i) {
            const auto& e = *events[i];
            if (e.semitone < 0 || e.volume == 0) continue;
            auto name = context.instrumentNames.find(e.instrument);
            if (name == context.instrumentNames.end()) continue;
            const DrumKind kind = drumKind(name->second);
            if (kind == DrumKind::other) continue;
            const Hit hit{soundsFrom(e),
                          renderedSeconds(i + 1 < events.size() ? events[i + 1]->tick : context.summary.loopTicks)};
            std::optional<double> figure = kind == DrumKind::kick    ? kickEndHz(stem->samples, stem->rate, hit)
                                           : kind == DrumKind::snare ? crackShare(stem->samples, stem->rate, hit)
                                                                     : thumpShare(stem->samples, stem->rate, hit);
            // Counted before the figure is checked, so hits may exceed the number of figures
            // behind the median, and a drum with no usable figure is still listed.
            ++hits[name->second];
            if (figure) figures[name->second].push_back(*figure);
        }
        for (const auto& [name, count] : hits) {
            DrumSound sound{name, c, drumKind(name), count, std::nullopt};
            if (auto it = figures.find(name); it != figures.end() && !it->second.empty())
                sound.median = median(it->second);
            result.drums.push_back(sound);
        }
    }
}

// A part's ticks are those on which it sounds within 20 dB of its own strong level (the 95th
// percentile of its ticks): its notes, not their fading tails.
void measureLoudestParts(const Context& context, TuneListening& result) {
    const auto ticks = context.played.positionAt.size();
    // A channel left empty here, for drums or a missing stem, takes no part in the comparison
    // below.
    std::array<std::vector<double>, tunec::channelCount> levels;
    std::array<double, tunec::channelCount> own{};
    for (int c = 0; c < tunec::channelCount; ++c) {
        const auto& stem = context.stems[static_cast<std::size_t>(c)];
        if (!stem || context.drums(c)) continue;
        auto& level = levels[static_cast<std::size_t>(c)];
        const std::vector<float> weighted = kWeighted(stem->samples, stem->rate);
        for (std::size_t t = 0; t < ticks; ++t) {
            // Both edges are rounded from the tick's absolute time, so neighbouring ticks share an
            // edge and rounding does not build up. Ticks beyond the stem's end get level 0.
            const auto from = static_cast<std::size_t>(std::lround(renderedSeconds(static_cast<long>(t)) * stem->rate));
            const auto to =
                std::min(weighted.size(),
                         static_cast<std::size_t>(std::lround(renderedSeconds(static_cast<long>(t) + 1) * stem->rate)));
            double sum = 0;
            for (std::size_t i = from; i < to; ++i) sum += static_cast<double>(weighted[i]) * weighted[i];
            level.push_back(to > from ? std::sqrt(sum / static_cast<double>(to - from)) : 0);
        }
        std::vector<double> heard;
        for (double l : level)
            if (l >= heardLevel) heard.push_back(l);
        if (heard.empty()) continue;
        std::sort(heard.begin(), heard.end());
        // The percentile is taken over heard ticks only, so long rests do not lower it. With 200
        // heard ticks it is index 190; a level of 0.2 there sets the threshold at 0.02. The floor
        // matters for quiet parts: 0.005 would give 0.0005 and is raised to 0.001.
        own[static_cast<std::size_t>(c)] =
            std::max(heardLevel, heard[heard.size() * strongShare / 100] * underOwnStrong);
    }
    std::array<long, tunec::channelCount> sounding{}, loudest{};
    for (std::size_t t = 0; t < ticks; ++t) {
        // The loudest part need only be heard, not be above its own threshold. A fading tail can
        // therefore keep another part from being loudest without counting as a sounding tick for
        // itself. Equal levels go to the lower channel.
        int top = -1;
        for (std::size_t c = 0; c < tunec::channelCount; ++c)
            if (!levels[c].empty() && levels[c][t] >= heardLevel &&
                (top < 0 || levels[c][t] > levels[static_cast<std::size_t>(top)][t]))
                top = static_cast<int>(c);
        for (std::size_t c = 0; c < tunec::channelCount; ++c) {
            if (levels[c].empty() || own[c] == 0 || levels[c][t] < own[c]) continue;
            ++sounding[c];
            if (top == static_cast<int>(c)) ++loudest[c];
        }
    }
    // A part that never sounds keeps an empty share, which differs from 0, a part that sounds but
    // is never loudest.
    for (std::size_t c = 0; c < tunec::channelCount; ++c)
        if (sounding[c] > 0)
            result.loudestShare[c] = static_cast<double>(loudest[c]) / static_cast<double>(sounding[c]);
}

}   // namespace

double TuneListening::offPitchSeconds() const {
    double total = 0;
    // Stretches on different channels add up even where they overlap in time.
    for (const auto& off : offPitch) total += off.seconds;
    return total;
}

std::optional<TuneListening::Climax> TuneListening::climax() const {
    std::optional<Climax> found;
    // The strict comparison keeps the earliest of equally loud sections.
    for (std::size_t i = 0; i < sections.size(); ++i)
        if (sections[i].lufs && (!found || *sections[i].lufs > *sections[found->section].lufs))
            found = Climax{i, {}, {}};
    if (!found) return found;
    const double level = *sections[found->section].lufs;
    if (verseLufs) found->overVerses = level - *verseLufs;
    for (std::size_t i = 0; i < found->section; ++i)
        if (sections[i].lufs)
            found->overEarlierPeak = std::min(found->overEarlierPeak.value_or(HUGE_VAL), level - *sections[i].lufs);
    return found;
}

std::map<int, std::string> instrumentNames(const tunec::Tune& tune, const tunec::ModuleSummary& summary) {
    std::map<int, std::string> names;
    for (std::size_t n = 1; n < summary.instruments.size(); ++n) {
        if (!summary.instruments[n]) continue;
        // The first tune instrument with equal registers gives the name, so identical sounds share
        // it. An instrument without a match gets no entry, and measureDrums then skips its hits.
        for (const auto& instrument : tune.instruments)
            if (instrument.registerBytes() == *summary.instruments[n]) {
                names[static_cast<int>(n)] = instrument.name;
                break;
            }
    }
    return names;
}

std::optional<TuneListening> listen(const tunec::Tune& tune, const tunec::ModuleSummary& summary,
                                    std::span<const std::uint8_t> module, const std::filesystem::path& directory) {
    const auto mix = readWav(directory / "mix.wav");
    // Only the mix is indispensable; a stem that cannot be read leaves its channel empty.
    if (!mix || mix->samples.empty()) return std::nullopt;
    Context context{tune, summary, playAgain(module, summary.loopTicks), {}, {}};
    for (std::size_t c = 0; c < tunec::channelCount; ++c)
        context.stems[c] = readWav(directory / ("channel-" + std::to_string(c) + ".wav"));
    context.instrumentNames = instrumentNames(tune, summary);
    TuneListening result;
    findOffPitch(context, result);
    measureSections(context, *mix, result);
    measureDrums(context, result);
    measureLoudestParts(context, result);
    return result;
}

}   // namespace review

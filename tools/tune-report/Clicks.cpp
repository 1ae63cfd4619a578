// The clicks of each channel's rendering, placed against the module's lines and notes.
#include "Clicks.hpp"

#include <algorithm>
#include <cmath>
#include <map>

#include "NoteTimes.hpp"

namespace review {
namespace {

constexpr double startSeconds = 0.005;     // a click this soon after a note is struck is at its start
constexpr double agreeSeconds = 0.010;     // clicks this near their median time into a stage agree
constexpr std::size_t agreeAtLeast = 3;    // fewer clicks than this say nothing of where they come
constexpr double agreeShare = 2.0 / 3.0;   // of a channel's clicks

// The played lines' start ticks, to find the line a moment falls in.
struct Lines {
    const tunec::ModuleSummary& summary;
    std::vector<long> starts;

    explicit Lines(const tunec::ModuleSummary& s) : summary(s) {
        long tick = 0;
        for (int ticks : s.lineTicks) {
            starts.push_back(tick);
            tick += ticks;
        }
    }

    // A rendering longer than one pass plays the order list again from the top.
    void place(double at, ClickPlace& place) const {
        if (starts.empty() || summary.loopTicks <= 0) return;
        const long tick = std::max(0L, moduleTickAt(at)) % summary.loopTicks;
        const auto line =
            static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), tick) - starts.begin() - 1);
        if (line < summary.linePositions.size()) place.orderPosition = summary.linePositions[line];
        if (line < summary.lineNumbers.size()) place.line = summary.lineNumbers[line];
    }
};

// The stage of the channel's note a click at `at` seconds into one pass falls in. A glide
// reaches its note without striking it again, so the note runs on from the last one struck.
void placeInNote(const std::vector<const tunec::NoteEvent*>& events, double at, ClickPlace& place) {
    const auto after = std::upper_bound(events.begin(), events.end(), at,
                                        [](double t, const tunec::NoteEvent* e) { return t < soundsFrom(*e); });
    auto last = after;
    while (last != events.begin()) {
        --last;
        if ((*last)->semitone >= 0 && (*last)->glide) continue;
        place.sinceEvent = at - soundsFrom(**last);
        place.instrument = (*last)->instrument;
        place.stage = (*last)->semitone < 0             ? NoteStage::released
                      : place.sinceEvent < startSeconds ? NoteStage::start
                                                        : NoteStage::held;
        return;
    }
}

}   // namespace

ClickSources findClickSources(const tunec::ModuleSummary& summary, const Pcm& mix,
                              const std::vector<std::size_t>& mixClicks, const Stems& stems) {
    const Lines lines(summary);
    const double passSeconds = tickSeconds(summary.loopTicks);
    std::array<ChannelClicks, tunec::channelCount> found{};
    std::array<std::vector<const tunec::NoteEvent*>, tunec::channelCount> events{};
    for (const auto& e : summary.events) events[static_cast<std::size_t>(e.channel)].push_back(&e);
    auto placed = [&](std::size_t sample, std::size_t c) {
        ClickPlace place;
        place.seconds = static_cast<double>(sample) / mix.rate;
        lines.place(place.seconds, place);
        if (passSeconds > 0) placeInNote(events[c], std::fmod(place.seconds, passSeconds), place);
        return place;
    };
    for (std::size_t sample : mixClicks) {
        std::optional<std::size_t> furthest;
        int furthestStep = 0;
        for (std::size_t c = 0; c < tunec::channelCount; ++c) {
            const auto& stem = stems[c];
            if (!stem || sample >= stem->samples.size() || sample == 0) continue;
            const int step = std::abs(stem->samples[sample] - stem->samples[sample - 1]);
            if (step > furthestStep) {
                furthest = c;
                furthestStep = step;
            }
        }
        if (furthest) found[*furthest].inMix.push_back(placed(sample, *furthest));
    }
    ClickSources sources;
    for (std::size_t c = 0; c < tunec::channelCount; ++c) {
        if (stems[c])
            for (std::size_t sample : findClicks(stems[c]->samples, stems[c]->rate))
                found[c].alone.push_back(placed(sample, c));
        found[c].channel = static_cast<int>(c);
        if (!found[c].inMix.empty() || !found[c].alone.empty()) sources.push_back(std::move(found[c]));
    }
    return sources;
}

std::optional<CommonStage> commonStage(const std::vector<ClickPlace>& clicks) {
    std::map<NoteStage, std::vector<const ClickPlace*>> byStage;
    for (const auto& click : clicks)
        if (click.stage != NoteStage::none) byStage[click.stage].push_back(&click);
    std::optional<CommonStage> best;
    for (auto& [stage, places] : byStage) {
        std::sort(places.begin(), places.end(),
                  [](const ClickPlace* a, const ClickPlace* b) { return a->sinceEvent < b->sinceEvent; });
        const double median = places[places.size() / 2]->sinceEvent;
        CommonStage common{stage, median, 0, places[places.size() / 2]->instrument};
        for (const ClickPlace* place : places) {
            if (std::abs(place->sinceEvent - median) > agreeSeconds) continue;
            ++common.count;
            if (place->instrument != common.instrument) common.instrument = -1;
        }
        if (!best || common.count > best->count) best = common;
    }
    if (!best || best->count < agreeAtLeast ||
        static_cast<double>(best->count) < agreeShare * static_cast<double>(clicks.size()))
        return std::nullopt;
    return best;
}

}   // namespace review

// Echo channels: a delayed, softer copy of another channel's track in each pattern, going on
// into the next pattern where that one leaves the echo channel alone.
#include "TuneParser.hpp"

#include <algorithm>
#include <set>
#include <tuple>

namespace tunec::parsing {
namespace {

bool sameEvents(const std::map<int, Entry>& a, const std::map<int, Entry>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
        return x.first == y.first && x.second.kind == y.second.kind && x.second.semitone == y.second.semitone &&
               x.second.instrument == y.second.instrument && x.second.effect == y.second.effect &&
               x.second.parameter == y.second.parameter;
    });
}

}   // namespace

// Fills an echo channel's track from its source track, which must be complete by then, and makes
// the softer instruments it needs on the way. The name of such an instrument carries both
// settings, so each mix of base, soften and darken is made once and then found again by name.
std::string Parser::echoInstrument(const std::string& base, const Channel& channel) {
    std::string name = base + "~echo" + std::to_string(channel.echoSoften) + "-" + std::to_string(channel.echoDarken);
    if (tune.findInstrument(name)) return name;
    Instrument copy = *tune.findInstrument(base);
    copy.name = name;
    // Operator levels attenuate, so adding makes them quieter, up to the limit of 63: 50 softened
    // by 20 gives 63.
    auto soften = [](std::uint8_t level, int by) { return static_cast<std::uint8_t>(std::min(63, level + by)); };
    copy.carrier.level = soften(copy.carrier.level, channel.echoSoften);
    // In an additive instrument both operators are heard, so both are softened alike. Otherwise
    // the modulator shapes the tone, and more attenuation there makes it duller.
    copy.modulator.level = soften(copy.modulator.level, copy.additive ? channel.echoSoften : channel.echoDarken);
    tune.instruments.push_back(copy);
    return name;
}

// The echo of one of the source's entries, or nothing when only a speed or break was there.
std::optional<Entry> Parser::echoOf(const Entry& source, const Channel& echo) {
    Entry entry = source;
    if (!entry.instrument.empty() && entry.instrument != silentInstrument)
        entry.instrument = echoInstrument(entry.instrument, echo);
    if (entry.effect == effect::setVolume)
        entry.parameter = static_cast<std::uint8_t>(std::max(0, entry.parameter - echo.echoSoften));
    if (entry.effect == effect::setSpeed || entry.effect == effect::patternBreak) entry.effect = effect::none;
    if (entry.kind == Entry::Kind::effectOnly && entry.effect == effect::none) return std::nullopt;
    return entry;
}

void Parser::fillEcho(Pattern& pattern, int channel) {
    const Channel& echo = tune.channels[static_cast<std::size_t>(channel)];
    auto& track = pattern.tracks[static_cast<std::size_t>(channel)];
    track.clear();
    for (const auto& [line, source] : pattern.tracks[static_cast<std::size_t>(echo.echoSource)]) {
        const int at = line + echo.echoDelay;
        if (at >= pattern.length) continue;
        if (auto entry = echoOf(source, echo)) track[at] = *entry;
    }
}

// The echoes that spill past a pattern's end, by their line in the pattern played next; nullopt
// when the pattern does not end on its way to line 0 of the next.
std::optional<std::map<int, Entry>> Parser::echoTail(const Pattern& pattern, int channel) {
    const Channel& echo = tune.channels[static_cast<std::size_t>(channel)];
    std::map<int, Entry> tail;
    for (const auto& track : pattern.tracks)
        for (const auto& [line, entry] : track)
            if (entry.effect == effect::patternBreak && entry.parameter != 0) return std::nullopt;
    if (pattern.written[static_cast<std::size_t>(channel)]) return tail;
    for (const auto& [line, source] : pattern.tracks[static_cast<std::size_t>(echo.echoSource)]) {
        const int at = line + echo.echoDelay - pattern.length;
        if (at < 0) continue;
        if (auto entry = echoOf(source, echo)) tail[at] = *entry;
    }
    return tail;
}

// An echo goes on into the next pattern in the order when that pattern leaves the echo channel
// to its source: the notes its source played in the last lines of the pattern before sound there.
// Only where every pattern that comes before it in the order leaves the same echoes, and never
// into the first entry of the order, where the tune starts with nothing before it.
void Parser::carryEchoTails() {
    std::vector<std::tuple<std::size_t, int, std::map<int, Entry>>> carried;   // pattern, channel, entries
    std::vector<std::set<std::size_t>> cleanly(channelCount);                  // patterns whose every way in carries
    for (int c = 0; c < channelCount; ++c) {
        if (tune.channels[static_cast<std::size_t>(c)].echoSource < 0) continue;
        for (std::size_t q = 0; q < tune.patterns.size(); ++q) {
            const Pattern& next = tune.patterns[q];
            if (next.written[static_cast<std::size_t>(c)]) continue;
            std::optional<std::map<int, Entry>> tail;
            bool consistent = false;
            for (std::size_t i = 0; i < tune.order.size(); ++i) {
                if (tune.order[i] != next.name) continue;
                const auto before = i == 0 ? std::nullopt : echoTail(*tune.findPattern(tune.order[i - 1]), c);
                consistent = before && (!tail || sameEvents(*tail, *before));
                if (!consistent) break;
                tail = before;
            }
            if (!consistent) continue;
            cleanly[static_cast<std::size_t>(c)].insert(q);
            if (!tail->empty()) carried.emplace_back(q, c, *tail);
        }
    }
    for (auto& [q, c, tail] : carried) {
        auto& track = tune.patterns[q].tracks[static_cast<std::size_t>(c)];
        for (auto& [line, entry] : tail)
            if (line < tune.patterns[q].length) track.try_emplace(line, entry);
    }
    for (int c = 0; c < channelCount; ++c)
        if (tune.channels[static_cast<std::size_t>(c)].echoSource >= 0)
            releaseDroppedEchoes(c, cleanly[static_cast<std::size_t>(c)]);
}

namespace {

// The last note or 'off' on a track before line `end`: its line, and whether it is a note, which
// still sounds there.
struct LastEvent {
    int line = -1;
    bool sounding = false;
    int sourceLine = 0;
};

LastEvent lastEvent(const std::map<int, Entry>& track, int end) {
    for (auto it = track.lower_bound(end); it != track.begin();) {
        --it;
        if (it->second.kind != Entry::Kind::effectOnly)
            return {it->first, it->second.kind == Entry::Kind::note, it->second.sourceLine};
    }
    return {};
}

Entry releaseOf(int sourceLine) {
    Entry off;
    off.kind = Entry::Kind::keyOff;
    off.sourceLine = sourceLine;
    return off;
}

}   // namespace

// Where the echo that would spill past a pattern's end is dropped, the echo's last note must not
// ring on into the next pattern: it is released on the last line of its own pattern that is free
// after it, or, when it starts on the pattern's last line, on the first line of the next pattern
// where that line is free and everything that comes into that pattern has ended or is ended there.
void Parser::releaseDroppedEchoes(int c, const std::set<std::size_t>& cleanly) {
    const auto ch = static_cast<std::size_t>(c);
    const auto indexOf = [this](const std::string& name) {
        return static_cast<std::size_t>(tune.findPattern(name) - tune.patterns.data());
    };
    // A way from one pattern into the next whose echo is dropped with the note still sounding.
    const auto leavesRinging = [&](const Pattern& before, std::size_t next) {
        if (cleanly.count(next) || before.written[ch] || !lastEvent(before.tracks[ch], before.length).sounding)
            return false;
        const auto tail = echoTail(before, c);
        return !tail || !tail->empty();
    };
    std::map<std::size_t, int> atHead;   // pattern whose first line should release what comes in: the note's line
    std::vector<std::pair<std::size_t, int>> inPattern;
    for (std::size_t i = 1; i < tune.order.size(); ++i) {
        const std::size_t p = indexOf(tune.order[i - 1]), q = indexOf(tune.order[i]);
        const Pattern& before = tune.patterns[p];
        if (!leavesRinging(before, q)) continue;
        const auto& track = before.tracks[ch];
        int free = before.length - 1;
        const int note = lastEvent(track, before.length).line;
        while (free > note && track.count(free)) --free;
        if (free > note)
            inPattern.emplace_back(p, free);
        else
            atHead.try_emplace(q, track.at(note).sourceLine);
    }
    for (const auto& [p, line] : inPattern) {
        auto& track = tune.patterns[p].tracks[ch];
        track.try_emplace(line, releaseOf(lastEvent(track, line).sourceLine));
    }
    for (const auto& [q, sourceLine] : atHead) {
        bool safe = !tune.patterns[q].tracks[ch].count(0);
        for (std::size_t i = 1; safe && i < tune.order.size(); ++i) {
            if (indexOf(tune.order[i]) != q) continue;
            const Pattern& before = *tune.findPattern(tune.order[i - 1]);
            // A break to a later line would pass line 0 by.
            safe = echoTail(before, c).has_value() &&
                   (leavesRinging(before, q) || !lastEvent(before.tracks[ch], before.length).sounding);
        }
        if (safe) tune.patterns[q].tracks[ch].try_emplace(0, releaseOf(sourceLine));
    }
}

}   // namespace tunec::parsing

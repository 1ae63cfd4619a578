#include "LiveMatch.hpp"

#include <algorithm>
#include <cmath>

namespace audiotest {

namespace {

constexpr float soundThreshold = 100.0f;
constexpr std::size_t window = 1024;
constexpr std::size_t hop = 512;

std::size_t firstSound(const std::vector<float>& x) {
    for (std::size_t i = 0; i < x.size(); ++i) {
        if (std::abs(x[i]) > soundThreshold) return i;
    }
    return x.size();
}

double energy(const std::vector<float>& x, std::size_t from, std::size_t count) {
    double sum = 0;
    for (std::size_t i = from; i < from + count && i < x.size(); ++i) sum += double{x[i]} * x[i];
    return sum;
}

// Normalised correlation of record[at, at + window) with live at record index + lag.
double correlation(const std::vector<float>& record, const std::vector<float>& live, std::size_t at, long lag) {
    double cross = 0, a = 0, b = 0;
    for (std::size_t i = at; i < at + window; ++i) {
        const long j = static_cast<long>(i) + lag;
        const double y = j >= 0 && j < static_cast<long>(live.size()) ? live[static_cast<std::size_t>(j)] : 0.0;
        cross += record[i] * y, a += double{record[i]} * record[i], b += y * y;
    }
    return a > 0 && b > 0 ? cross / std::sqrt(a * b) : 0.0;
}

struct Peak {
    double lag;
    double value;
};

Peak bestLag(const std::vector<float>& record, const std::vector<float>& live, std::size_t at, long from, long to) {
    long best = from;
    double bestValue = -2;
    std::vector<double> values(static_cast<std::size_t>(to - from + 1));
    for (long lag = from; lag <= to; ++lag) {
        values[static_cast<std::size_t>(lag - from)] = correlation(record, live, at, lag);
        if (values[static_cast<std::size_t>(lag - from)] > bestValue) bestValue = values[static_cast<std::size_t>(lag - from)], best = lag;
    }
    double refined = static_cast<double>(best);
    if (best > from && best < to) {
        const double l = values[static_cast<std::size_t>(best - 1 - from)], c = bestValue, r = values[static_cast<std::size_t>(best + 1 - from)];
        const double denominator = l - 2 * c + r;
        if (denominator < 0) refined += 0.5 * (l - r) / denominator;
    }
    return {refined, bestValue};
}

double cubicAt(const std::vector<float>& x, double t) {
    const auto i = static_cast<long>(std::floor(t));
    const double f = t - static_cast<double>(i);
    auto at = [&x](long k) { return k >= 0 && k < static_cast<long>(x.size()) ? double{x[static_cast<std::size_t>(k)]} : 0.0; };
    const double p0 = at(i - 1), p1 = at(i), p2 = at(i + 1), p3 = at(i + 2);
    return p1 + 0.5 * f * (p2 - p0 + f * (2 * p0 - 5 * p1 + 4 * p2 - p3 + f * (3 * (p1 - p2) + p3 - p0)));
}

}  // namespace

LiveMatch matchLive(const std::vector<float>& record, const std::vector<float>& live, std::size_t length, double rateHz) {
    LiveMatch match;
    length = std::min(length, record.size());
    const std::size_t recordStart = firstSound(record), liveStart = firstSound(live);
    if (recordStart + window >= length || liveStart >= live.size()) return match;
    // Where the record's first sound lies in the live stream, within a second of the first guess.
    const long guess = static_cast<long>(liveStart) - static_cast<long>(recordStart);
    const long reach = static_cast<long>(rateHz / 10);
    Peak start = bestLag(record, live, recordStart, guess - reach, guess + reach);
    match.found = start.value > 0.5;
    match.startLagSamples = start.lag;
    if (!match.found) return match;

    // Follow the lag along the record, window by window, wherever there is sound.
    std::vector<std::pair<double, double>> map;   // record index, lag
    double lag = start.lag, slope = 0;
    double lastCentre = static_cast<double>(recordStart);
    for (std::size_t at = recordStart; at + window < length; at += hop) {
        if (energy(record, at, window) < window * 1e4) continue;
        const double centre = static_cast<double>(at + window / 2);
        const double predicted = lag + slope * (centre - lastCentre);
        const Peak peak = bestLag(record, live, at, static_cast<long>(predicted) - 96, static_cast<long>(predicted) + 96);
        if (peak.value < 0.8) continue;   // a stretch the map cannot follow is measured, not mapped
        if (!map.empty()) slope = (peak.lag - map.back().second) / (centre - map.back().first);
        map.emplace_back(centre, peak.lag);
        lag = peak.lag, lastCentre = centre;
    }
    if (map.size() < 2) return match;

    // Smooth the map: the bend changes over seconds, the lag estimates jitter from window to window.
    std::vector<std::pair<double, double>> smooth(map.size());
    for (std::size_t i = 0; i < map.size(); ++i) {
        const std::size_t from = i < 8 ? 0 : i - 8, to = std::min(map.size(), i + 9);
        double sx = 0, sy = 0, sxx = 0, sxy = 0;
        for (std::size_t k = from; k < to; ++k) {
            sx += map[k].first, sy += map[k].second, sxx += map[k].first * map[k].first, sxy += map[k].first * map[k].second;
        }
        const double n = static_cast<double>(to - from);
        const double b = (n * sxy - sx * sy) / (n * sxx - sx * sx);
        smooth[i] = {map[i].first, (sy - b * sx) / n + b * map[i].first};
        match.largestRateBend = std::max(match.largestRateBend, std::abs(b));
    }
    auto lagAt = [&smooth](double t) {
        if (t <= smooth.front().first) return smooth.front().second;
        if (t >= smooth.back().first) return smooth.back().second;
        const auto next = std::lower_bound(smooth.begin(), smooth.end(), std::make_pair(t, -1e300));
        const auto previous = next - 1;
        return previous->second + (next->second - previous->second) * (t - previous->first) / (next->first - previous->first);
    };

    // Each 100 ms of the record against the live stream read at the mapped instants.
    const auto block = static_cast<std::size_t>(rateHz / 10);
    // The map's smoothing can be a fraction of a sample off within a block: allow for that.
    for (std::size_t at = recordStart; at + block <= length; at += block) {
        const double signal = energy(record, at, block);
        if (signal < block * 1e4) continue;
        double leastError = 1e300;
        for (double nudge = -2; nudge <= 2; nudge += 0.125) {
            double error = 0;
            for (std::size_t i = at; i < at + block; ++i) {
                const double y = cubicAt(live, static_cast<double>(i) + lagAt(static_cast<double>(i)) + nudge);
                error += (y - record[i]) * (y - record[i]);
            }
            leastError = std::min(leastError, error);
        }
        match.blockSnrDb.push_back(10 * std::log10(signal / std::max(leastError, 1e-9)));
    }
    if (match.blockSnrDb.empty()) return match;
    std::vector<double> sorted = match.blockSnrDb;
    std::sort(sorted.begin(), sorted.end());
    match.medianSnrDb = sorted[sorted.size() / 2];
    match.worstSnrDb = sorted.front();
    return match;
}

}  // namespace audiotest

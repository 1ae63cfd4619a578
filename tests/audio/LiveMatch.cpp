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

double linearAt(const std::vector<float>& x, double t) {
    const auto i = static_cast<long>(std::floor(t));
    if (i < 0 || i + 1 >= static_cast<long>(x.size())) return 0.0;
    const double f = t - static_cast<double>(i);
    return x[static_cast<std::size_t>(i)] * (1 - f) + x[static_cast<std::size_t>(i + 1)] * f;
}

// Normalised correlation of record[at, at + window) with live at record index + lag, the lag
// growing by `slope` a sample across the window (the live rate is bent).
double correlation(const std::vector<float>& record, const std::vector<float>& live, std::size_t at, long lag,
                   double slope) {
    double cross = 0, a = 0, b = 0;
    const double centre = static_cast<double>(at + window / 2);
    for (std::size_t i = at; i < at + window; ++i) {
        const double y = linearAt(
            live, static_cast<double>(i) + static_cast<double>(lag) + slope * (static_cast<double>(i) - centre));
        cross += record[i] * y, a += double{record[i]} * record[i], b += y * y;
    }
    return a > 0 && b > 0 ? cross / std::sqrt(a * b) : 0.0;
}

struct Peak {
    double lag;
    double value;
};

Peak bestLag(const std::vector<float>& record, const std::vector<float>& live, std::size_t at, long from, long to,
             double slope) {
    long best = from;
    double bestValue = -2;
    std::vector<double> values(static_cast<std::size_t>(to - from + 1));
    for (long lag = from; lag <= to; ++lag) {
        values[static_cast<std::size_t>(lag - from)] = correlation(record, live, at, lag, slope);
        if (values[static_cast<std::size_t>(lag - from)] > bestValue)
            bestValue = values[static_cast<std::size_t>(lag - from)], best = lag;
    }
    double refined = static_cast<double>(best);
    if (best > from && best < to) {
        const double l = values[static_cast<std::size_t>(best - 1 - from)], c = bestValue,
                     r = values[static_cast<std::size_t>(best + 1 - from)];
        const double denominator = l - 2 * c + r;
        if (denominator < 0) refined += 0.5 * (l - r) / denominator;
    }
    return {refined, bestValue};
}

// The signal between its samples: a Kaiser-windowed sinc, accurate far enough up that the
// bright parts of the music (noise of the drums) are measured, not the reading.
constexpr int readHalfTaps = 16;

constexpr int readPhases = 256;

// (readPhases + 1) rows of 2 * readHalfTaps coefficients, row p for a fraction p / readPhases.
const std::vector<double>& readTable() {
    static const std::vector<double> table = [] {
        std::vector<double> rows(static_cast<std::size_t>(readPhases + 1) * 2 * readHalfTaps);
        for (int p = 0; p <= readPhases; ++p) {
            for (int k = -readHalfTaps + 1; k <= readHalfTaps; ++k) {
                const double d = k - static_cast<double>(p) / readPhases;
                const double edge = d / readHalfTaps;
                const double taper = edge * edge < 1 ? std::cyl_bessel_i(0.0, 8.0 * std::sqrt(1 - edge * edge)) : 0.0;
                const double sinc = d == 0 ? 1.0 : std::sin(M_PI * d) / (M_PI * d);
                rows[static_cast<std::size_t>(p) * 2 * readHalfTaps + static_cast<std::size_t>(k + readHalfTaps - 1)] =
                    sinc * taper / std::cyl_bessel_i(0.0, 8.0);
            }
        }
        return rows;
    }();
    return table;
}

double sincAt(const std::vector<float>& x, double t) {
    const auto i = static_cast<long>(std::floor(t));
    const auto phase = static_cast<std::size_t>(std::lround((t - static_cast<double>(i)) * readPhases));
    const double* row = &readTable()[phase * 2 * readHalfTaps];
    double sum = 0;
    for (int k = -readHalfTaps + 1; k <= readHalfTaps; ++k) {
        const long at = i + k;
        if (at >= 0 && at < static_cast<long>(x.size()))
            sum += x[static_cast<std::size_t>(at)] * row[k + readHalfTaps - 1];
    }
    return sum;
}

}   // namespace

LiveMatch matchLive(const std::vector<float>& record, const std::vector<float>& live, std::size_t length,
                    double rateHz) {
    LiveMatch match;
    length = std::min(length, record.size());
    const std::size_t recordStart = firstSound(record), liveStart = firstSound(live);
    if (recordStart + window >= length || liveStart >= live.size()) return match;
    // Where the record's first sound lies in the live stream, within a second of the first guess.
    const long guess = static_cast<long>(liveStart) - static_cast<long>(recordStart);
    const long reach = static_cast<long>(rateHz / 10);
    Peak start = bestLag(record, live, recordStart, guess - reach, guess + reach, 0.0);
    match.found = start.value > 0.5;
    match.startLagSamples = start.lag;
    if (!match.found) return match;

    // Follow the lag along the record, window by window, wherever there is sound.
    // A jump (a gap or a dropped stretch in the live stream) starts a new segment of the map.
    struct MapPoint {
        double centre;
        double lag;
        int segment;
    };
    std::vector<MapPoint> map;
    double lag = start.lag, slope = 0;
    double lastCentre = static_cast<double>(recordStart);
    int misses = 0, segment = 0;
    for (std::size_t at = recordStart; at + window < length; at += hop) {
        if (energy(record, at, window) < window * 1e4) continue;
        const double centre = static_cast<double>(at + window / 2);
        const auto predicted = static_cast<long>(lag + slope * (centre - lastCentre));
        Peak peak = bestLag(record, live, at, predicted - 48, predicted + 48, slope);
        if (peak.value < 0.8 && ++misses >= 3) {
            const Peak wide = bestLag(record, live, at, predicted - reach, predicted + reach, slope);
            if (wide.value >= 0.9) {
                peak = wide;
                ++segment, ++match.jumps;
            }
        }
        if (peak.value < 0.8) continue;   // a stretch the map cannot follow is measured, not mapped
        misses = 0;
        if (!map.empty() && map.back().segment == segment)
            slope = (peak.lag - map.back().lag) / (centre - map.back().centre);
        map.push_back({centre, peak.lag, segment});
        lag = peak.lag, lastCentre = centre;
    }
    if (map.size() < 2) return match;

    // Smooth the map: the bend changes over seconds, the lag estimates jitter from window to window.
    std::vector<std::pair<double, double>> smooth(map.size());
    for (std::size_t i = 0; i < map.size(); ++i) {
        std::size_t from = i < 8 ? 0 : i - 8, to = std::min(map.size(), i + 9);
        while (map[from].segment != map[i].segment) ++from;
        while (map[to - 1].segment != map[i].segment) --to;
        double sx = 0, sy = 0, sxx = 0, sxy = 0;
        for (std::size_t k = from; k < to; ++k) {
            sx += map[k].centre, sy += map[k].lag, sxx += map[k].centre * map[k].centre,
                sxy += map[k].centre * map[k].lag;
        }
        const double n = static_cast<double>(to - from);
        const double b = n > 2 ? (n * sxy - sx * sy) / (n * sxx - sx * sx) : 0.0;
        smooth[i] = {map[i].centre, (sy - b * sx) / n + b * map[i].centre};
        if (n > 8) match.largestRateBend = std::max(match.largestRateBend, std::abs(b));
    }
    auto lagAt = [&smooth](double t) {
        if (t <= smooth.front().first) return smooth.front().second;
        if (t >= smooth.back().first) return smooth.back().second;
        const auto next = std::lower_bound(smooth.begin(), smooth.end(), std::make_pair(t, -1e300));
        const auto previous = next - 1;
        return previous->second +
               (next->second - previous->second) * (t - previous->first) / (next->first - previous->first);
    };

    // Each 100 ms of the record against the live stream read at the mapped instants.
    const auto block = static_cast<std::size_t>(rateHz / 10);
    // The smoothed map can be a fraction of a sample off within a block: allow for an offset
    // and a tilt across it, found one after the other.
    for (std::size_t at = recordStart; at + block <= length; at += block) {
        const double signal = energy(record, at, block);
        if (signal < block * 1e4) continue;
        auto errorWith = [&](double offset, double tilt) {
            double error = 0;
            for (std::size_t i = at; i < at + block; ++i) {
                const double across = static_cast<double>(i - at) / block - 0.5;
                const double y =
                    sincAt(live, static_cast<double>(i) + lagAt(static_cast<double>(i)) + offset + tilt * across);
                error += (y - record[i]) * (y - record[i]);
            }
            return error;
        };
        double bestOffset = 0, leastError = errorWith(0, 0);
        for (double offset = -2; offset <= 2; offset += 0.125) {
            if (const double error = errorWith(offset, 0); error < leastError) leastError = error, bestOffset = offset;
        }
        for (double tilt = -1; tilt <= 1; tilt += 0.125) leastError = std::min(leastError, errorWith(bestOffset, tilt));
        match.blockSnrDb.push_back(10 * std::log10(signal / std::max(leastError, 1e-9)));
    }
    if (match.blockSnrDb.empty()) return match;
    std::vector<double> sorted = match.blockSnrDb;
    std::sort(sorted.begin(), sorted.end());
    match.medianSnrDb = sorted[sorted.size() / 2];
    match.worstSnrDb = sorted.front();
    match.tenthWorstPercentSnrDb = sorted[sorted.size() / 10];
    return match;
}

}   // namespace audiotest

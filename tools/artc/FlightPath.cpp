/*
 * Turns the parameters of a closed curve into a loop of whole-pixel waypoints and writes them as a
 * table. Parsing fills the figure and measures its arc length, which sampling needs; the fit then
 * picks a shift and direction, the loop is sampled with them, and the stretches near the pins are
 * relaxed. The limits are checked last, on the rounded coordinates that get written. A fault in
 * the asset ends the tool before the output is created.
 */
#include "FlightPath.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "Commands.hpp"
#include "GeneratedSource.hpp"
#include "Layout.hpp"
#include "data/BuiltInData.hpp"

namespace artc {

namespace {

// One sine added to x or to y. At u = 0 a wave of amplitude 10 and phase 90 degrees adds 10; one
// of phase 0 adds nothing.
struct Wave {
    bool onX;
    double amplitude;
    double turns;
    double phaseDegrees;
};

struct Pin {
    int index;
    Waypoint at;
};

struct Figure {
    double centreX = 0;
    double centreY = 0;
    std::vector<Wave> waves;
    double evenness = 0;
    std::vector<double> lengthAt;   // arc length from u = 0 to u = k / (lengthAt.size() - 1)

    // u runs once round the loop as it goes from 0 to 1.
    void at(double u, double& x, double& y) const {
        x = centreX;
        y = centreY;
        for (const Wave& w : waves) {
            const double v =
                w.amplitude * std::sin(2 * std::numbers::pi * w.turns * u + w.phaseDegrees * std::numbers::pi / 180);
            (w.onX ? x : y) += v;
        }
    }

    // Adds up 16384 short chords, so lengthAt[k] is the distance covered by u = k / 16384 and
    // never decreases, as the binary search in paced() needs. Must run once the waves are complete
    // and before paced(), which reads the last entry.
    void measure() {
        constexpr int samples = 1 << 14;
        lengthAt.assign(samples + 1, 0);
        double px = 0;
        double py = 0;
        at(0, px, py);
        for (int k = 1; k <= samples; ++k) {
            double x = 0;
            double y = 0;
            at(double(k) / samples, x, y);
            lengthAt[std::size_t(k)] = lengthAt[std::size_t(k - 1)] + std::hypot(x - px, y - py);
            px = x;
            py = y;
        }
    }

    // v runs round the loop like u, but at a pace between the waves' own (evenness 0),
    // which slows in the tight turns, and an even speed all the way (evenness 1).
    void paced(double v, double& x, double& y) const {
        // Wraps any lap into 0..1, so a shift past the end or a backward run works: -0.25 becomes
        // 0.75.
        v -= std::floor(v);
        const double total = lengthAt.back();
        // The first entry at or beyond the wanted length; at v = 0 that is entry 0, which has no
        // entry before it and skips the interpolation.
        const auto k = std::size_t(std::lower_bound(lengthAt.begin(), lengthAt.end(), v * total) - lengthAt.begin());
        const std::size_t samples = lengthAt.size() - 1;
        double even = double(k) / double(samples);
        if (k > 0 && k <= samples) {
            const double a = lengthAt[k - 1];
            const double b = lengthAt[k];
            // Finds u between two samples: with lengths 10 at sample 4 and 14 at sample 5, a
            // target of 11 gives 4.25 / samples.
            even = (double(k - 1) + (b > a ? (v * total - a) / (b - a) : 0)) / double(samples);
        }
        // Mixes the two parameters, not two points, so the result stays on the figure: v = 0.2 and
        // even = 0.4 at evenness 0.5 give u = 0.3.
        at((1 - evenness) * v + evenness * even, x, y);
    }
};

// What a path asset says, checked line by line.
struct PathSource {
    Figure figure;
    std::vector<Pin> pins;
    int count = 0;
    int steps = 0;
    int blend = 0;
    double maxStep = 0;
    double maxTurn = 0;

    // Waypoint `index` of the figure slid by `shift` and maybe run backwards, before any pin bends it.
    void sample(double index, bool reversed, double& x, double& y) const {
        figure.paced((reversed ? -index : index) / count, x, y);
    }
};

// Keywords may come in any order, except that pins need the count first. A repeated keyword
// overrides the earlier value, while waves and pins add up. Zero stands for "not given", which the
// check at the end relies on.
PathSource parsePath(const AssetText& text) {
    PathSource source;
    Figure& figure = source.figure;
    for (std::size_t i = 0; i < text.lines.size(); ++i) {
        if (isBlankOrComment(text.lines[i])) continue;
        const auto w = words(text.lines[i]);
        const std::string& key = w[0];
        if (key == "waypoints" && w.size() == 2) {
            source.count = int(wordToInt(text, i, w[1], 1, 65535));
        } else if (key == "steps" && w.size() == 2) {
            source.steps = int(wordToInt(text, i, w[1], 1, 65535));
        } else if (key == "centre" && w.size() == 3) {
            figure.centreX = wordToDouble(text, i, w[1]);
            figure.centreY = wordToDouble(text, i, w[2]);
        } else if (key == "wave" && w.size() == 5 && (w[1] == "x" || w[1] == "y")) {
            figure.waves.push_back(Wave{w[1] == "x", wordToDouble(text, i, w[2]), wordToDouble(text, i, w[3]),
                                        wordToDouble(text, i, w[4])});
            const double turns = figure.waves.back().turns;
            // Whole turns bring the sine back to its start at u = 1; 1.5 turns could leave a gap
            // where the lap closes.
            if (turns != std::round(turns)) text.fail(i, "a wave must turn a whole number of times per lap");
        } else if (key == "evenness" && w.size() == 2) {
            figure.evenness = wordToDouble(text, i, w[1]);
            if (figure.evenness < 0 || figure.evenness > 1) text.fail(i, "evenness runs from 0 to 1");
        } else if (key == "blend" && w.size() == 2) {
            source.blend = int(wordToInt(text, i, w[1], 1, 1000));
        } else if (key == "pin" && w.size() == 4) {
            if (source.count == 0) text.fail(i, "'waypoints' must come before the pins");
            const int index = int(wordToInt(text, i, w[1], 0, source.count - 1));
            for (const Pin& p : source.pins) {
                if (p.index == index) text.fail(i, "waypoint " + w[1] + " is pinned twice");
            }
            source.pins.push_back(Pin{index,
                                      {int(wordToInt(text, i, w[2], waypointArea.left, waypointArea.right)),
                                       int(wordToInt(text, i, w[3], waypointArea.top, waypointArea.bottom))}});
        } else if (key == "maxstep" && w.size() == 2) {
            source.maxStep = wordToDouble(text, i, w[1]);
        } else if (key == "maxturn" && w.size() == 2) {
            source.maxTurn = wordToDouble(text, i, w[1]);
        } else {
            text.fail(i, "unknown or malformed line");
        }
    }
    if (source.count == 0 || source.steps == 0 || figure.waves.empty() || source.blend == 0 || source.maxStep == 0 ||
        source.maxTurn == 0) {
        failFile(text.path, "needs waypoints, steps, centre, wave, blend, maxstep and maxturn");
    }
    // Waits for the last line, as each wave line changes the curve's length.
    figure.measure();
    return source;
}

// Slides the figure (forwards and backwards) to where it passes nearest to the pins; sets the
// path's shift and direction.
void fitToPins(const PathSource& source, FlightPath& path) {
    // Sum of squared distances: pins missed by (3, 4) and (0, 2) pixels score 25 + 4 = 29.
    const auto misfit = [&](double shift, bool reversed) {
        double sum = 0;
        for (const Pin& p : source.pins) {
            double x = 0;
            double y = 0;
            source.sample(p.index + shift, reversed, x, y);
            sum += (x - p.at.x) * (x - p.at.x) + (y - p.at.y) * (y - p.at.y);
        }
        return sum;
    };
    if (source.pins.empty()) return;
    double best = misfit(0, false);
    for (int r = 0; r < 2; ++r) {
        for (double shift = 0; shift < source.count; shift += 0.01) {
            const double m = misfit(shift, r == 1);
            // A strict comparison keeps the first of equal fits, so forwards wins over backwards
            // and a smaller shift over a larger one.
            if (m < best) {
                best = m;
                path.shift = shift;
                path.reversed = r == 1;
            }
        }
    }
}

// Near the pins the figure gives way to the smoothest bend through them: the waypoints within
// the blend are relaxed until their acceleration changes as little as possible (each becomes
// the fourth-difference average of its neighbours), while the pins and the figure beyond the
// blend hold still. The chain then speeds up or slows down into the pins without a jolt.
void relaxNearPins(const PathSource& source, std::vector<double>& xs, std::vector<double>& ys) {
    const int count = source.count;
    // C++ keeps the sign of a remainder, so -1 % 512 is -1; adding count and reducing again gives
    // 511.
    const auto wrap = [count](int i) { return std::size_t(((i % count) + count) % count); };
    std::vector<bool> loose(std::size_t(count), false);
    for (const Pin& p : source.pins) {
        xs[std::size_t(p.index)] = p.at.x;
        ys[std::size_t(p.index)] = p.at.y;
        // A pin at 1 with blend 3 in a loop of 512 loosens 510, 511 and 0 to 4.
        for (int d = -source.blend; d <= source.blend; ++d) loose[wrap(p.index + d)] = true;
    }
    // A second pass, since a pin within another pin's blend would have been loosened by it.
    for (const Pin& p : source.pins) loose[std::size_t(p.index)] = false;
    for (int sweep = 0; sweep < 4000; ++sweep) {
        for (int i = 0; i < count; ++i) {
            if (!loose[std::size_t(i)]) continue;
            const auto relax = [&](std::vector<double>& v) {
                // Solves for a fourth difference of zero at i: neighbours 0, 1, 3, 4 give (4 * 4 -
                // 4) / 6 = 2, so a straight, even run stays as it is. Writing in place lets the
                // next waypoint use the new value; fixed waypoints are read but not moved.
                v[std::size_t(i)] = (4 * (v[wrap(i - 1)] + v[wrap(i + 1)]) - (v[wrap(i - 2)] + v[wrap(i + 2)])) / 6;
            };
            relax(xs);
            relax(ys);
        }
    }
}

// Every waypoint inside the flight zone, no step too long and no turn too sharp, round the loop.
void validatePath(const std::string& assetPath, const PathSource& source, const std::vector<Waypoint>& waypoints) {
    const int count = source.count;
    const std::string area = "x " + std::to_string(waypointArea.left) + ".." + std::to_string(waypointArea.right) +
                             ", y " + std::to_string(waypointArea.top) + ".." + std::to_string(waypointArea.bottom);
    for (int i = 0; i < count; ++i) {
        const Waypoint& w = waypoints[std::size_t(i)];
        // Adding count before the remainder keeps the index from going negative: waypoint 0 is
        // checked against the last one, which closes the loop.
        const Waypoint& before = waypoints[std::size_t((i + count - 1) % count)];
        const Waypoint& twoBefore = waypoints[std::size_t((i + count - 2) % count)];
        const std::string where =
            "waypoint " + std::to_string(i) + " (" + std::to_string(w.x) + ", " + std::to_string(w.y) + ")";
        if (!waypointArea.contains(w.x, w.y)) failFile(assetPath, where + " leaves " + area);
        if (std::hypot(w.x - before.x, w.y - before.y) > source.maxStep)
            failFile(assetPath, where + " is a step too far");
        // The change between two consecutive steps, so speed counts as well as direction: steps
        // (2, 0) then (5, 0) differ by 3 though the line is straight.
        const int turnX = (w.x - before.x) - (before.x - twoBefore.x);
        const int turnY = (w.y - before.y) - (before.y - twoBefore.y);
        if (std::hypot(turnX, turnY) > source.maxTurn) failFile(assetPath, where + " turns too sharply");
    }
}

}   // namespace

FlightPath buildFlightPath(const AssetText& text) {
    const PathSource source = parsePath(text);
    FlightPath path;
    path.steps = source.steps;
    fitToPins(source, path);

    const auto count = std::size_t(source.count);
    std::vector<double> xs(count);
    std::vector<double> ys(count);
    for (std::size_t i = 0; i < count; ++i) source.sample(double(i) + path.shift, path.reversed, xs[i], ys[i]);
    relaxNearPins(source, xs, ys);
    path.waypoints.resize(count);
    for (std::size_t i = 0; i < count; ++i)
        path.waypoints[i] = Waypoint{int(std::lround(xs[i])), int(std::lround(ys[i]))};
    for (const Pin& p : source.pins) path.waypoints[std::size_t(p.index)] = p.at;

    validatePath(text.path, source, path.waypoints);
    return path;
}

void compilePath(const std::string& pathPath, const std::string& outPath) {
    const FlightPath path = buildFlightPath(loadAsset(pathPath));
    if (path.waypoints.size() != data::waypointCount) failFile(pathPath, "must have 512 waypoints");
    std::vector<long> words;
    for (const Waypoint& w : path.waypoints) {
        words.push_back(w.x);
        words.push_back(w.y);
        words.push_back(path.steps);
    }
    // Cannot be taken for another waypoint, whose x is at least waypointArea.left, 8. It stands
    // alone on its line, too short a row for a label.
    words.push_back(0);   // the end of the list
    GeneratedSource out(outPath, "assets/path (the figure's parameters)");
    out.numbers("std::uint16_t", "waypointList", words, 3, "waypoint");
    out.commit();
}

}   // namespace artc

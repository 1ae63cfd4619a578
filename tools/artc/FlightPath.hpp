// The chain's flight path, built from a few parameters:
//
//   waypoints N            length of the closed loop
//   steps S                frames per waypoint
//   centre X Y             middle of the figure
//   wave x|y A F P         adds A * sin(F turns per lap + P degrees) to that axis; several may be given
//   evenness E             0: the pace of the waves, slow in the tight turns; 1: even speed all round
//   blend W                waypoints over which a pinned waypoint bends the curve towards itself
//   pin I X Y              waypoint I must be exactly (X, Y)
//   maxstep D              no waypoint lies further than D pixels from the one before
//   maxturn D              consecutive steps differ by at most D pixels (the curve has no kinks)
//
// The figure is slid along itself (and, if that fits better, run backwards) until it passes
// closest to the pinned waypoints; the blend then pulls it through them exactly.
#pragma once

#include <string>
#include <vector>

#include "AssetText.hpp"

namespace artc {

struct Waypoint {
    int x;
    int y;
};

struct FlightPath {
    std::vector<Waypoint> waypoints;
    int steps = 0;
    double shift = 0;        // waypoints by which the figure was slid
    bool reversed = false;   // whether it runs backwards
};

FlightPath buildFlightPath(const AssetText& text);

}   // namespace artc

// How closely a live capture follows a recording that it should be, resampled: the live stream
// may start later, run at a rate bent by up to a few percent to follow the device's clock, and
// carry its own resampling error. Finds the time map between the two and measures the rest.
#pragma once

#include <cstdint>
#include <vector>

namespace audiotest {

struct LiveMatch {
    bool found = false;               // a start was found in both
    double startLagSamples = 0;       // live index minus record index at the record's first sound
    double largestRateBend = 0;       // steepest slope of the time map, 0.01 = 1 %
    std::vector<double> blockSnrDb;   // per 100 ms block of the record that has sound
    double medianSnrDb = 0;
    double worstSnrDb = 0;
    double tenthWorstPercentSnrDb = 0;   // nine blocks in ten are at least this good
    int jumps = 0;                       // gaps or dropped stretches the map stepped over
};

// Compares record[0, length) with the live capture, both at the same nominal rate.
LiveMatch matchLive(const std::vector<float>& record, const std::vector<float>& live, std::size_t length,
                    double rateHz);

}   // namespace audiotest

#pragma once

#include "quality/material.h"

#include <span>
#include <vector>

namespace zelvane::quality {

// How the partials of a steady chord came out after a shift by `ratio`:
// each isolated partial (none other within a semitone) found near its
// target, its error in cents and its level against the input's.
struct PartialReport {
    std::size_t isolated = 0;
    double worstCents = 0.0;   // largest |error|
    double worstLevelDb = 0.0; // largest |output level − input level|
    // Energy off every target partial (more than 4 bins, 4 Hz, away) against
    // the whole, in dB.
    double betweenDb = 0.0;
};

// `output` and `input` are the same steady stretch of one second.
PartialReport measurePartials(std::span<const float> input, std::span<const float> output,
                              const std::vector<Partial>& partials, double ratio);

} // namespace zelvane::quality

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

// The frequency within `cents` of `hz` where the tone in `samples` is
// strongest, to a millionth of a hertz; `power` is the stretch's
// hannPowerSpectrum.
double strongestToneHz(std::span<const float> samples, const std::vector<double>& power, double hz,
                       double cents = 50.0);

// The strongest bin of `power` from 50 Hz to 5 kHz, more than 20 Hz from
// `hz`, against the strongest bin within 20 Hz of it, in dB: the loudest
// partial of a steady tone's stretch that is not the tone.
double strongestOtherPartialDb(const std::vector<double>& power, std::size_t samples, double hz);

// `output` and `input` are the same steady stretch of one second.
PartialReport measurePartials(std::span<const float> input, std::span<const float> output,
                              const std::vector<Partial>& partials, double ratio);

} // namespace zelvane::quality

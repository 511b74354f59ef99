#pragma once

#include "effects/pass_through_processor.h"
#include "effects/spectral_effect.h"
#include "params/effect_params.h"

namespace zelvane {

// Pitch Shifter: transposes spectral peaks, with timbre correction. Its own
// processing is not written yet: until then the bands pass through unchanged.
using PitchShifterProcessor = PassThroughProcessor;

struct PitchShifterEffect : SpectralEffect<PitchShifterEffect, PitchShifterParams, PitchShifterProcessor> {
    // Row 0: the input power of channel 0.
    void fillAnalysis(PitchShifterProcessor& processor) { fillInputPowerRow(0, processor); }
};

} // namespace zelvane

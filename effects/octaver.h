#pragma once

#include "effects/pass_through_processor.h"
#include "effects/spectral_effect.h"
#include "params/effect_params.h"

namespace zelvane {

// Octaver: adds voices one and two octaves down and up. Its own processing is
// not written yet: until then the bands pass through unchanged.
using OctaverProcessor = PassThroughProcessor;

struct OctaverEffect : SpectralEffect<OctaverEffect, OctaverParams, OctaverProcessor> {
    // Row 0: the input power of channel 0.
    void fillAnalysis(OctaverProcessor& processor) { fillInputPowerRow(0, processor); }
};

} // namespace zelvane

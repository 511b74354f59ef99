#pragma once

#include "effects/pass_through_processor.h"
#include "effects/spectral_effect.h"
#include "params/effect_params.h"

namespace zelvane {

// Swell: softens attacks so sounds fade in. Its own processing is not written
// yet: until then the bands pass through unchanged.
using SwellProcessor = PassThroughProcessor;

struct SwellEffect : SpectralEffect<SwellEffect, SwellParams, SwellProcessor> {
    // Row 0: the input power of channel 0.
    void fillAnalysis(SwellProcessor& processor) { fillInputPowerRow(0, processor); }
};

} // namespace zelvane

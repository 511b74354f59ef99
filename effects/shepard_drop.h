#pragma once

#include "effects/pass_through_processor.h"
#include "effects/spectral_effect.h"
#include "params/effect_params.h"

namespace zelvane {

// Shepard Drop: an endlessly falling transposition. Its own processing is not
// written yet: until then the bands pass through unchanged.
using ShepardDropProcessor = PassThroughProcessor;

struct ShepardDropEffect : SpectralEffect<ShepardDropEffect, ShepardDropParams, ShepardDropProcessor> {
    // Row 0: the input power of channel 0.
    void fillAnalysis(ShepardDropProcessor& processor) { fillInputPowerRow(0, processor); }
};

} // namespace zelvane

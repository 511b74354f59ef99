#pragma once

#include "effects/pass_through_processor.h"
#include "effects/spectral_effect.h"
#include "params/effect_params.h"

namespace zelvane {

// Transients: separate gains for attack, body and sustain. Its own processing
// is not written yet: until then the bands pass through unchanged.
using TransientsProcessor = PassThroughProcessor;

struct TransientsEffect : SpectralEffect<TransientsEffect, TransientsParams, TransientsProcessor> {
    // Row 0: the input power of channel 0.
    void fillAnalysis(TransientsProcessor& processor) { fillInputPowerRow(0, processor); }
};

} // namespace zelvane

#pragma once

#include "effects/pass_through_processor.h"
#include "effects/spectral_effect.h"
#include "params/effect_params.h"

namespace zelvane {

// Chorus (Pitch-Shifter): detuned voices from moved peaks. Its own processing
// is not written yet: until then the bands pass through unchanged.
using ChorusDetuneProcessor = PassThroughProcessor;

struct ChorusDetuneEffect : SpectralEffect<ChorusDetuneEffect, ChorusDetuneParams, ChorusDetuneProcessor> {
    // Row 0: the input power of channel 0.
    void fillAnalysis(ChorusDetuneProcessor& processor) { fillInputPowerRow(0, processor); }
};

} // namespace zelvane

#pragma once

#include "effects/pass_through_processor.h"
#include "effects/spectral_effect.h"
#include "params/effect_params.h"

namespace zelvane {

// Chorus (Spectral): random-walk modulation of the peaks. Its own processing is
// not written yet: until then the bands pass through unchanged.
using ChorusSpectralProcessor = PassThroughProcessor;

struct ChorusSpectralEffect : SpectralEffect<ChorusSpectralEffect, ChorusSpectralParams, ChorusSpectralProcessor> {
    // Row 0: the input power of channel 0.
    void fillAnalysis(ChorusSpectralProcessor& processor) { fillInputPowerRow(0, processor); }
};

} // namespace zelvane

#pragma once

#include "effects/pass_through_processor.h"
#include "effects/spectral_effect.h"
#include "params/effect_params.h"

#include <cstdint>

namespace zelvane {

// Cleanup: noise reduction against a learned, held or adapted noise profile.
// Its own processing is not written yet: until then the bands pass through
// unchanged.
using CleanupProcessor = PassThroughProcessor;

struct CleanupEffect : SpectralEffect<CleanupEffect, CleanupParams, CleanupProcessor> {
    // The mode the previous block saw, so entering "noise" is noticed; a
    // configuration starts again from "static".
    std::int32_t lastNrMode = 1;

    void afterConfigure() { lastNrMode = 1; }
    // Row 0: the input power of channel 0.
    void fillAnalysis(CleanupProcessor& processor) { fillInputPowerRow(0, processor); }
};

} // namespace zelvane

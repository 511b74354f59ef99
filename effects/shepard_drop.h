#pragma once

#include "effects/band_analysis.h"
#include "effects/peak_shifter.h"
#include "effects/spectral_effect.h"
#include "effects/spectral_processor.h"
#include "params/effect_params.h"

#include <array>
#include <cstdint>

namespace zelvane {

// A transposition that can move without end in one direction: four voices an
// octave apart around an offset kept within one octave change roles when the
// offset wraps, weighted by their distance from no transposition (wider when
// the offset moves fast). Frames run on the audio thread; rows are sized by
// resize.
class ShepardDropProcessor : public SpectralProcessor {
public:
    using SpectralProcessor::SpectralProcessor;

    float octaveOverlap = 1.0f;
    float sensitivity = 1.0f;
    // Seconds.
    float smoothTime = 1.0f;
    float semitones = 0.0f;
    SpectralPeaks peaks;
    std::array<PeakShifter, 4> voices;
    // The slot of the lowest voice (modulo 4).
    std::uint64_t rotation = 0;
    // Semitones, in [0, 12) after each frame.
    float offset = 0.0f;
    float previousOffset = 0.0f;
    // Smoothed rate of change of the offset plus the overlap base.
    float speed = 1.0f;
    // Smoothed width of the voice weighting, at most 2.
    float overlap = 1.0f;

    void resize();
    void reset();
    void processFrame() override;
};

// Shepard Drop's state: the shift and the "shepard" block's settings.
struct ShepardDropEffect : SpectralEffect<ShepardDropEffect, ShepardDropParams, ShepardDropProcessor> {
    void copyParameters(ShepardDropProcessor& processor);
    // Row 0: energy.
    void fillAnalysis(ShepardDropProcessor& processor);
};

} // namespace zelvane

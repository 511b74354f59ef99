#pragma once

#include "effects/band_analysis.h"
#include "effects/peak_shifter.h"
#include "effects/spectral_effect.h"
#include "effects/spectral_processor.h"
#include "params/effect_params.h"

namespace zelvane {

// Transposes the input by whole semitones with one peak-moving voice,
// optionally keeping the spectral envelope where it was. Frames run on the
// audio thread; rows are sized by resize.
class PitchShifterProcessor : public SpectralProcessor {
public:
    using SpectralProcessor::SpectralProcessor;

    // 0 moves peaks as they are; above 0 they take the envelope level of
    // their new place.
    float timbreCorrection = 0.0f;
    SpectralPeaks peaks;
    PeakShifter voice;
    TimbreEnvelope timbre;

    void resize();
    void reset();
    void processFrame() override;
};

// Pitch Shifter's state: the shift, tonality limit, timbre correction and
// the peak and gain settings, handed over inside their declared ranges.
struct PitchShifterEffect : SpectralEffect<PitchShifterEffect, PitchShifterParams, PitchShifterProcessor> {
    void copyParameters(PitchShifterProcessor& processor);
    // Rows: energy, then the energy through the voice's gains.
    void fillAnalysis(PitchShifterProcessor& processor);
};

} // namespace zelvane

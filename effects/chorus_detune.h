#pragma once

#include "effects/band_analysis.h"
#include "effects/peak_shifter.h"
#include "effects/spectral_effect.h"
#include "effects/spectral_processor.h"
#include "params/effect_params.h"

#include <array>

namespace zelvane {

// Three detuned copies of the input whose pitch follows one oscillator at
// phases 120° apart, spread over the outputs, plus the dry signal. Frames
// run on the audio thread; rows are sized by resize.
class ChorusDetuneProcessor : public SpectralProcessor {
public:
    using SpectralProcessor::SpectralProcessor;

    float mix = 0.0f;
    // Largest detune, in cents.
    float detune = 0.0f;
    // Oscillator cycles per second.
    float spin = 0.0f;
    float width = 0.0f;
    // Onsets pull the voices' phases back into line.
    bool crisp = false;
    SpectralPeaks peaks;
    // Oscillator position in [0, 1).
    float lfoPhase = 0.0f;
    std::array<PeakShifter, 3> voices;
    BumpVector<float> dryRe;
    BumpVector<float> dryIm;

    void resize();
    void reset();
    void processFrame() override;
};

// Chorus (Pitch-Shifter)'s state: mix, detune, spin, width and crisp.
struct ChorusDetuneEffect : SpectralEffect<ChorusDetuneEffect, ChorusDetuneParams, ChorusDetuneProcessor> {
    void copyParameters(ChorusDetuneProcessor& processor);
    // Row 0: energy.
    void fillAnalysis(ChorusDetuneProcessor& processor);
};

} // namespace zelvane

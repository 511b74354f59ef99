#pragma once

#include "effects/band_analysis.h"
#include "effects/chorus_modulator.h"
#include "effects/peak_shifter.h"
#include "effects/spectral_effect.h"
#include "effects/spectral_processor.h"
#include "params/effect_params.h"

#include <random>

namespace zelvane {

// Gives every spectral peak a slowly wandering complex gain: one random-walk
// modulator per output channel, blended by `width` between the channels'
// shared average and each channel's own walk. Seeded from the platform's
// random device, so no two instances sound alike. Frames run on the audio
// thread; rows are sized by resize.
class ChorusSpectralProcessor : public SpectralProcessor {
public:
    ChorusSpectralProcessor(std::size_t inputs, std::size_t outputs, float sampleRate,
                            const EngineConfig& config);

    float width = 0.0f;
    float mix = 0.0f;
    SpectralPeaks peaks;
    BumpVector<ChorusModulator> modulators;
    // antiWarble²: how far gains are pulled to unit magnitude.
    float normalisation = 0.25f;
    BumpVector<float> walkPole;
    BumpVector<float> walkGain;
    // The detune and antiWarble walkPole and walkGain were computed for; not
    // a number until the first computation after resize.
    float walkDetune = 0.0f;
    float walkAntiWarble = 0.0f;
    std::mt19937 random;
    BumpVector<float> averageRe;
    BumpVector<float> averageIm;
    BumpVector<float> outRe;
    BumpVector<float> outIm;

    void resize();
    void reset();
    void processFrame() override;
    // Walk rates from the detune (wider bands walk faster) and the level
    // normalisation from antiWarble; unchanged settings keep the rows.
    void updateWalkCoefficients(float detune, float antiWarble);

private:
    // A modulator's moved bands, blended towards the average by width, at
    // level `wet` into its output channel.
    void addWet(std::size_t channel, const ChorusModulator& modulator, const float* re, const float* im,
                float wet, std::size_t n);
};

// Chorus (Spectral)'s state: peak, gain and chorus settings, with the walk
// recomputed from detune and antiWarble every block.
struct ChorusSpectralEffect
    : SpectralEffect<ChorusSpectralEffect, ChorusSpectralParams, ChorusSpectralProcessor> {
    void copyParameters(ChorusSpectralProcessor& processor);
    // Row 0: energy.
    void fillAnalysis(ChorusSpectralProcessor& processor);
};

} // namespace zelvane

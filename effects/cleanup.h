#pragma once

#include "effects/band_analysis.h"
#include "effects/spectral_effect.h"
#include "effects/spectral_processor.h"
#include "engine/bump_allocator.h"
#include "params/effect_params.h"

#include <cstddef>
#include <cstdint>

namespace zelvane {

// The noise profile of Cleanup: per channel and band, the level noise is
// taken to have, learned as the loudest envelope seen ("noise") or as a
// slowly adapted weighted harmonic mean ("adaptive"); and the gains derived
// from the envelope against it. Lives in its processor; rows sized by resize.
struct NoiseProfile {
    // Per input channel.
    BumpVector<BumpVector<float>> profile;
    // Per input channel: the profile collected in the current adaptive window.
    BumpVector<BumpVector<float>> newProfile;
    // Per input channel: the cleaned bands handed to the engine.
    BumpVector<BumpVector<float>> cleanRe;
    BumpVector<BumpVector<float>> cleanIm;
    BumpVector<float> smoothed;
    BumpVector<float> gain;
    BumpVector<float> ratio;
    BandEnvelopes envelopes;
    // Seconds of frames since the last resize or reset.
    float runTime = 0.0f;
    // Seconds into the current adaptive window.
    float windowTime = 0.0f;
    float profileWeight = 0.0f;
    float newProfileWeight = 0.0f;

    void resize(const SpectralProcessor& processor);
    // Forgets both profiles; they learn again from nothing.
    void reset();
    // One frame of the adaptive profile, over windows of windowSeconds.
    void adapt(const SpectralProcessor& processor, float windowSeconds);
    // Folds this frame, with the weight w, into `rows` and its weight.
    void accumulate(const SpectralProcessor& processor, BumpVector<BumpVector<float>>& rows, float& weight,
                    float w);
    // Gains from the envelopes against the profile; redirects the engine's
    // input bands to the cleaned rows for the rest of the frame.
    void apply(const SpectralProcessor& processor, float cleanup, float mix);
};

// Noise reduction: every band is gated and reduced by spectral subtraction
// against the noise profile, and the cleaned bands pass to the outputs.
// Frames run on the audio thread; rows are sized by resize.
class CleanupProcessor : public SpectralProcessor {
public:
    using SpectralProcessor::SpectralProcessor;

    // Copies of the mode and the parameters, written before every engine
    // call: `learn` unless the mode is "static", `adaptive` in "adaptive".
    bool learn = false;
    bool adaptive = false;
    float nrCleanup = 1.0f;
    float nrMix = 0.8f;
    NoiseProfile noise;

    void resize();
    // Clears the envelopes; the profiles are kept.
    void reset();
    void processFrame() override;
};

// Cleanup's state: the mode and the two parameters, handed to the processor
// inside their declared ranges every block.
struct CleanupEffect : SpectralEffect<CleanupEffect, CleanupParams, CleanupProcessor> {
    // The mode the previous block saw, so entering "noise" is noticed; a
    // configuration starts again from "static".
    std::int32_t lastNrMode = 1;

    void afterConfigure() { lastNrMode = 1; }
    void copyParameters(CleanupProcessor& processor);
    // Rows: channel 0's (cleaned) input power, its profile and its envelope.
    void fillAnalysis(CleanupProcessor& processor);
};

} // namespace zelvane

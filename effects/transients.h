#pragma once

#include "effects/band_analysis.h"
#include "effects/spectral_effect.h"
#include "effects/spectral_processor.h"
#include "engine/bump_allocator.h"
#include "params/effect_params.h"

#include <cstddef>

namespace zelvane {

// Splits every band's amplitude into an attack, a body and a sustain share
// with a fast and a slow pair of followers, and gives each share its own
// gain. Every channel keeps its own followers and goes to the output of the
// same number. Frames run on the audio thread; rows are sized by resize.
class TransientsProcessor : public SpectralProcessor {
public:
    TransientsProcessor(std::size_t inputs, std::size_t outputs, float rate, const EngineConfig& config)
        : SpectralProcessor(inputs, outputs, rate, config) {
        envelopes.smoothing = 1.0f;
        envelopes.timeMs = 20.0f;
    }

    // Parameter copies, written before every engine call.
    float sustain = 1.0f;
    // Follower times; no parameter sets them.
    float fastMs = 10.0f;
    float attack = 1.0f;
    float slowMs = 30.0f;
    float body = 1.0f;

    // Its smoothing and time are parameter copies too.
    BandEnvelopes envelopes;
    // Per input channel: the square root of its envelope.
    BumpVector<BumpVector<float>> amplitude;
    // Per input channel: the two stages of the fast and the slow pair.
    BumpVector<BumpVector<float>> fastFirst;
    BumpVector<BumpVector<float>> slowFirst;
    BumpVector<BumpVector<float>> fastLevel;
    BumpVector<BumpVector<float>> slowLevel;
    BumpVector<float> bandGain;
    BumpVector<float> outRe;
    BumpVector<float> outIm;

    void resize();
    void reset();
    void processFrame() override;
};

// Transients' state: the "envelopeConfig" and "gains" blocks, handed to the
// processor inside their declared ranges every block.
struct TransientsEffect : SpectralEffect<TransientsEffect, TransientsParams, TransientsProcessor> {
    void copyParameters(TransientsProcessor& processor);
    // Rows: channel 0's amplitude, fast level and slow level, squared.
    void fillAnalysis(TransientsProcessor& processor);
};

} // namespace zelvane

#pragma once

#include "effects/spectral_effect.h"
#include "effects/spectral_processor.h"
#include "engine/bump_allocator.h"
#include "params/effect_params.h"

#include <cstddef>

namespace zelvane {

// Scales how fast sounds die away: the tonal part of every band (its power
// above a smooth floor) is followed by a peak envelope that falls 20 dB per
// `rt20` seconds, and the ratio of tonal level to envelope, raised to a power
// set by `factor`, becomes the band's gain, the same for all channels. Frames
// run on the audio thread; rows are sized by resize.
class DecayScaleProcessor : public SpectralProcessor {
public:
    using SpectralProcessor::SpectralProcessor;

    // Parameter copies, written before every engine call.
    float smoothing = 5.0f;
    float tonalLimit = 1.0f;
    float rt20 = 15.0f;
    float rangeDb = 30.0f;
    float factor = 0.5f;

    // Input power summed over channels.
    BumpVector<float> power;
    // Power above the floor.
    BumpVector<float> tonal;
    // Decaying peak envelope of `tonal`: the only state kept between frames.
    BumpVector<float> envelope;
    BumpVector<float> floorLevel;
    BumpVector<float> tonalShare;
    BumpVector<float> gain;
    BumpVector<float> outRe;
    BumpVector<float> outIm;

    void resize();
    void reset();
    void processFrame() override;
};

// Decay Scale's state: the "decay" block's parameters, handed to the
// processor inside their declared ranges every block.
struct DecayScaleEffect : SpectralEffect<DecayScaleEffect, DecayScaleParams, DecayScaleProcessor> {
    void copyParameters(DecayScaleProcessor& processor);
    // Rows: power, tonal, envelope.
    void fillAnalysis(DecayScaleProcessor& processor);
};

} // namespace zelvane

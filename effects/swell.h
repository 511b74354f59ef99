#pragma once

#include "effects/spectral_effect.h"
#include "effects/spectral_processor.h"
#include "engine/bump_allocator.h"
#include "params/effect_params.h"

#include <array>
#include <cstddef>

namespace zelvane {

// One stage of Swell's three follower cascades: a band row each.
struct BandBufferSet {
    BumpVector<float> smooth;
    BumpVector<float> level;
    BumpVector<float> dips;
};

// Softens onsets band by band so that sounds swell in: per input channel
// three cascades of three one-pole followers on the band power, with time
// constants from `time` tilted across the frequency scale by `sweep`, whose
// ratios give one gain per band. Frames run on the audio thread; rows are
// sized by resize.
class SwellProcessor : public SpectralProcessor {
public:
    using SpectralProcessor::SpectralProcessor;

    // Parameter copies, written before every engine call; `time` in seconds,
    // `autoGain` in dB.
    float time = 0.25f;
    float sweep = 0.0f;
    float autoGain = 20.0f;
    float focus = 0.3f;
    // Smoothing of the band power across bands, in units of the resolution;
    // no parameter sets it.
    float powerSmoothing = 0.1f;

    // Per input channel, the stages 0, 1 and 2 of the cascades.
    BumpVector<std::array<BandBufferSet, 3>> stages;
    BumpVector<float> power;
    BumpVector<float> gain;
    BumpVector<float> coefficient;
    // Position of each band on the warped frequency scale: 0 at 1500 Hz,
    // negative below, positive above.
    BumpVector<float> tilt;

    void resize();
    void reset();
    void processFrame() override;

private:
    void processChannel(std::size_t ch, float floorFactor);
};

// Swell's state: the "swell" block, handed to the processor inside its
// declared ranges every block.
struct SwellEffect : SpectralEffect<SwellEffect, SwellParams, SwellProcessor> {
    void copyParameters(SwellProcessor& processor);
    // Rows: channel 0's input power, then its last stage's smooth, dips and
    // level.
    void fillAnalysis(SwellProcessor& processor);
};

} // namespace zelvane

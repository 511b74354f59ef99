#pragma once

#include "effects/band_analysis.h"
#include "effects/peak_shifter.h"
#include "effects/spectral_processor.h"
#include "engine/bump_allocator.h"

#include <random>

namespace zelvane {

// The walk's per-band coefficients, shared by the modulators of a processor.
struct WalkCoefficients {
    const float* pole;
    const float* gain;
};

// A voice whose gains follow a slow complex random walk per peak: phase,
// level and (through the rate of turning) frequency wander a little. The walk
// state is four floats per band (two complex stages). Audio thread only;
// rows sized by resize.
struct ChorusModulator : MovedBands {
    BumpVector<float> walk;
    // Each band's nominal frequency, which the walk's turning moves it from.
    BumpVector<float> nominalHz;

    void resize(const SpectralProcessor& processor);
    void reset(std::mt19937& random);
    void modulate(const SpectralProcessor& processor, const SpectralPeaks& peaks,
                  const WalkCoefficients& walkCoefficients, std::mt19937& random);
    // modulate without finishing the frame, for modulators finished together
    // by finishFrames.
    void walkPeaks(const SpectralProcessor& processor, const SpectralPeaks& peaks,
                   const WalkCoefficients& walkCoefficients, std::mt19937& random);
};

// A pair of Gaussian values with standard deviation 0.5, by the polar method.
struct GaussianPair {
    float x;
    float y;
};
GaussianPair drawGaussianPair(std::mt19937& random);

} // namespace zelvane

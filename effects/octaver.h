#pragma once

#include "effects/band_analysis.h"
#include "effects/peak_shifter.h"
#include "effects/spectral_effect.h"
#include "effects/spectral_processor.h"
#include "params/effect_params.h"

#include <array>
#include <cstdint>

namespace zelvane {

// Adds voices two and one octaves down and one and two up, each at its own
// level, and mixes them with the undelayed dry input sample by sample. Frames
// and the mix run on the audio thread; rows are sized by resize.
class OctaverProcessor : public SpectralProcessor {
public:
    using SpectralProcessor::SpectralProcessor;

    float gainD2 = 0.0f;
    float gainD1 = 0.0f;
    float gainU1 = 0.0f;
    float gainU2 = 0.0f;
    float mix = 0.0f;
    // Scales every voice's shift: 0 leaves the voices on the input.
    float sweep = 0.0f;
    SpectralPeaks peaks;
    std::array<PeakShifter, 4> voices;
    // Smoothed mix gains; they start at 0 with every processor.
    float wetGain = 0.0f;
    float dryGain = 0.0f;

    void resize();
    void reset();
    void processFrame() override;
    // Runs the engine over the block (the wet signal) and mixes the dry
    // input into the outputs.
    void octaverMix(const float* const* inputs, float* const* outputs, std::uint64_t frameCount);
};

// Octaver's state: the four octave gains, mix and sweep.
struct OctaverEffect : SpectralEffect<OctaverEffect, OctaverParams, OctaverProcessor> {
    void copyParameters(OctaverProcessor& processor);
    void runEngine(OctaverProcessor& p, const float* const* inputs, float* const* outputs,
                   std::uint64_t length) {
        p.octaverMix(inputs, outputs, length);
    }
    // Row 0: energy.
    void fillAnalysis(OctaverProcessor& processor);
};

} // namespace zelvane

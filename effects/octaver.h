#pragma once

#include "effects/band_analysis.h"
#include "effects/dry_delay.h"
#include "effects/peak_shifter.h"
#include "effects/spectral_effect.h"
#include "effects/spectral_processor.h"
#include "params/effect_params.h"

#include <array>
#include <cstdint>
#include <vector>

namespace zelvane {

// Adds voices two and one octaves down and one and two up, each at its own
// level, and mixes them sample by sample with the dry input, delayed by the
// engine's latency. Frames and the mix run on the audio thread; rows are
// sized by resize, the dry input's room by the effect.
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
    // input, held back in `dry`, into the outputs. A block longer than the
    // dry room runs as several.
    void octaverMix(DryDelay& dry, const float* const* inputs, float* const* outputs,
                    std::uint64_t frameCount);

private:
    void mixPiece(DryDelay& dry, const float* const* inputs, float* const* outputs, std::size_t frameCount);

    // The channel pointers of a piece of a long block.
    std::vector<const float*> pieceInputs;
    std::vector<float*> pieceOutputs;
};

// Octaver's state: the four octave gains, mix and sweep, and the room for
// the dry input, sized by every configuration for the longest latency the
// engine parameters reach at its rate and the host's longest block, so that
// an engine rebuilt for another latency needs no new room.
struct OctaverEffect : SpectralEffect<OctaverEffect, OctaverParams, OctaverProcessor> {
    DryDelay dryDelay;

    // Room for the default layout, for blocks run before any configuration.
    OctaverEffect();

    void configure(EffectConfig& config, std::uint64_t maxBlockSize);
    void resetProcessing();
    void copyParameters(OctaverProcessor& processor);
    void runEngine(OctaverProcessor& p, const float* const* inputs, float* const* outputs,
                   std::uint64_t length) {
        p.octaverMix(dryDelay, inputs, outputs, length);
    }
    // Row 0: energy.
    void fillAnalysis(OctaverProcessor& processor);
};

} // namespace zelvane

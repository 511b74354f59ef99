#pragma once

#include "effects/band_analysis.h"
#include "effects/spectral_processor.h"
#include "effects/voice_loops.h"
#include "engine/bump_allocator.h"
#include "params/blocks.h"

#include <cmath>
#include <cstddef>

namespace zelvane {

// Squared gain magnitudes at or below 1e-30 (or not finite) have no usable
// phase.
inline bool usableSquaredGain(float squared) { return squared > 1e-30f && std::isfinite(squared); }

// One voice's per-band complex gains and output frequencies. A frame sets the
// gains (whole peaks at a time), finishFrame smooths their phases across
// bands and restores their level, and addOutput hands input × gain to the
// engine at the moved frequencies. Owned by a processor and used inside its
// frames on the audio thread; rows are sized by resize, never per frame.
struct MovedBands {
    // Width of the phase smoothing, in percent of the resolution.
    float phaseSmoothing = 1.0f;
    // How strongly energy rises pull the gains back towards zero phase.
    float transientReset = 1.0f;
    // The rise detector ignores the bands below this frequency.
    float lowCutHz = 120.0f;
    // Level compensation after the phase smoothing.
    float detailBoost = 0.8f;
    // Across-band smoothing of the rise detector, in units of the resolution.
    float transientSmoothing = 1.0f;
    // Gain increase on energy rises.
    float transientBoost = 0.0f;

    BumpVector<float> movedHz;
    BumpVector<float> gainRe;
    BumpVector<float> gainIm;
    BumpVector<float> scratchA;
    BumpVector<float> scratchB;
    BumpVector<float> magnitude;
    BumpVector<float> previousEnergy;
    BumpVector<float> weightedRe;
    BumpVector<float> weightedIm;
    BumpVector<float> weightedMagnitude;
    BumpVector<float> smoothedMagnitude;
    // The second channel's input × gain when addToEveryOutput places two.
    BumpVector<float> pairRe;
    BumpVector<float> pairIm;
    // While rises change nothing: the last frame's energy and rise settings,
    // smoothed into previousEnergy only once rises matter again.
    BumpVector<float> pendingEnergy;
    float pendingLowBand = 0.0f;
    float pendingSmoothing = 0.0f;
    bool historyPending = false;
    // The fractional band of lowCutHz.
    float lowBand = 0.0f;
    // The element-wise loops of the path in effect at resize.
    const VoiceLoops* loops = &kSse2VoiceLoops;

    void resize(const SpectralProcessor& processor);
    // Unit gains and no previous energy.
    void reset();
    // The "Output gains" settings, inside their declared ranges.
    void copySettings(const GainsConfig& gains);
    // `energy` is this frame's band energy (one value per band).
    void finishFrame(const SpectralProcessor& processor, const float* energy);
    void addOutput(const SpectralProcessor& processor, std::size_t outputChannel, const float* inputReal,
                   const float* inputImag, float gain);
    // One addOutput call's arguments.
    struct Output {
        std::size_t outputChannel;
        const float* inputReal;
        const float* inputImag;
        float gain;
    };
    // addOutput of both, the two channels' bands placed together (the same
    // sums as one after the other).
    void addOutputPair(const SpectralProcessor& processor, const Output& first, const Output& second);
    // addOutput to every output channel c from input channel c modulo the
    // inputs, all at one gain, two channels at a time.
    void addToEveryOutput(const SpectralProcessor& processor, float gain);

    // The steps of finishFrame, in order; see finishFrames.
    // `side` is done while this frame's level is smoothed.
    void detectRises(const SpectralProcessor& processor, const float* energy, SideWork& side);
    void detectRises(const SpectralProcessor& processor, const float* energy) {
        SideWork none;
        detectRises(processor, energy, none);
    }
    // Rises reach the gains only through the transient reset and boost.
    bool risesMatter() const { return transientReset != 0.0f || transientBoost != 0.0f; }
    bool sameRiseSettings(const MovedBands& other) const;
    void weighGains(const SpectralProcessor& processor, const float* energy);
    void smoothPhases(const SpectralProcessor& processor);
    void restoreLevels(const SpectralProcessor& processor);
    double phaseSmoothingWidth(const SpectralProcessor& processor) const;
    bool hasDetail() const { return detailBoost != 0.0f; }

private:
    // The rise detector's level: `energy` faded in above lowBand and
    // smoothed across bands by `smoothing`.
    void riseLevel(const SpectralProcessor& processor, const float* energy, float fadeBand, float smoothing,
                   float* level, SideWork& side) const;
};

// finishFrame of several voices on the same band energies, each voice's gains
// exactly as if it finished alone: voices with the same rise settings share
// one rise detection, and their phase smoothings run side by side.
// `placing`, work that sets the voices' gains without reading their rises,
// is done during the rise detection and finished before the gains are read.
void finishFrames(const SpectralProcessor& processor, const float* energy, MovedBands* const* voices,
                  std::size_t count, SideWork placing = {});

// Where a voice's shift applies: full below lowHz, fading to none at highHz.
struct PeakMove {
    float lowHz;
    float ratio;
    float highHz;

    // The move for a shift in semitones, fading out for peaks above
    // limitHz / sqrt(ratio).
    static PeakMove forSemitones(float semitones, float limitHz);
};

// A voice that moves whole spectral peaks by a frequency ratio; a peak keeps
// the phase its gain accumulated, so a partial keeps sounding continuously at
// its moved frequency. Audio thread only; rows sized by resize.
struct PeakShifter : MovedBands {
    // Semitones for shiftBySemitones.
    float shift = 0.0f;
    float limitHz = 1000000.0f;
    // Per peak of a frame: its move in Hz, the phase that adds, its turned
    // gain and its level.
    BumpVector<float> peakDelta;
    BumpVector<float> peakTheta;
    BumpVector<float> peakRe;
    BumpVector<float> peakIm;
    BumpVector<float> peakScale;

    void resize(const SpectralProcessor& processor);

    void shiftBySemitones(const SpectralProcessor& processor, const SpectralPeaks& peaks);
    void movePeaks(const SpectralProcessor& processor, const SpectralPeaks& peaks, const PeakMove& move);
    // movePeaks without finishing the frame, for voices finished together
    // by finishFrames.
    void placePeaks(const SpectralProcessor& processor, const SpectralPeaks& peaks, const PeakMove& move);
    // Each moved peak also takes the level of `envelope` at its new place,
    // in the proportion envelopeStrength.
    void movePeaksKeepEnvelope(const SpectralProcessor& processor, const SpectralPeaks& peaks,
                               const PeakMove& move, const float* envelope, float envelopeStrength);

private:
    template <class PeakGain>
    void moveEachPeak(const SpectralProcessor& processor, const SpectralPeaks& peaks, const PeakMove& move,
                      PeakGain peakGain);
};

} // namespace zelvane

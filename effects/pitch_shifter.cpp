#include "effects/pitch_shifter.h"

#include "params/limited_value.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace zelvane {

namespace {

// The strongest envelope correction: a peak never fully takes the level of
// the place it moves to.
constexpr float kLargestEnvelopeStrength = 0.99f;

} // namespace

void PitchShifterProcessor::resize() {
    peaks.resize(bands);
    voice.resize(*this);
    timbre.resize(bands);
}

void PitchShifterProcessor::reset() {
    peaks.reset();
    voice.reset();
    timbre.reset();
}

void PitchShifterProcessor::processFrame() {
    peaks.update(*this, true);
    if (timbreCorrection <= 0.0f) {
        voice.shiftBySemitones(*this, peaks);
    } else {
        timbre.update(*this, peaks.energy, false);
        // The fourth root of the smoothed peak-held energy.
        for (float& value : timbre.env) value = std::sqrt(value);
        voice.movePeaksKeepEnvelope(*this, peaks, PeakMove::forSemitones(voice.shift, voice.limitHz),
                                    timbre.env.data(), kLargestEnvelopeStrength * timbreCorrection);
    }
    voice.addToEveryOutput(*this, 1.0f);
}

void PitchShifterEffect::copyParameters(PitchShifterProcessor& p) {
    p.timbreCorrection = limitedCopy(timbreCorrection, kTimbreCorrectionRange, p.timbreCorrection);
    p.peaks.smoothing = limitedCopy(peaksConfig.smoothing, peaksConfig.kSmoothingRange, p.peaks.smoothing);
    p.voice.copySettings(gainsConfig);
    p.voice.shift = static_cast<float>(
        limitedToRange(peakShifterConfig.semitones.value, peakShifterConfig.kSemitonesSteps));
    p.voice.limitHz =
        limitedCopy(peakShifterConfig.tonalityLimit, peakShifterConfig.kTonalityLimitRange, p.voice.limitHz);
    p.timbre.smoothing =
        limitedCopy(timbreConfig.smoothing, timbreConfig.kSmoothingRange, p.timbre.smoothing);
    // No boost on onsets while the voice barely moves.
    const float distance = std::fabs(p.voice.shift);
    if (distance < 1.0f) p.voice.transientBoost *= distance;
}

void PitchShifterEffect::fillAnalysis(PitchShifterProcessor& p) {
    if (p.peaks.energy == nullptr) return;
    analysisSpectrum.fillRow(0, p.peaks.energy, p.bands);
    std::vector<float>& row = analysisSpectrum.energyRow(1);
    const std::size_t n = std::min(row.size(), p.bands);
    for (std::size_t i = 0; i < n; ++i) {
        const float re = p.voice.gainRe[i];
        const float im = p.voice.gainIm[i];
        row[i] = p.peaks.energy[i] * (re * re + im * im);
    }
}

} // namespace zelvane

/*
 * Moves the bands of a spectrum by per-band complex gains and per-band output frequencies. Each
 * frame, PeakShifter places every spectral peak's bands with one gain (the peak band's last gain,
 * turned by the phase its shift adds) and one Hz offset. finishFrame or finishFrames then detects
 * energy rises, weighs gains by energy, smooths their phases across bands and restores their
 * levels, sharing rise rows and smoothing passes between voices where settings match. addOutput
 * and its variants come last, multiplying input bands by the gains and adding them to the engine's
 * outputs at movedHz, so a frame's calls run place, finish, output, after resize.
 */
#include "effects/peak_shifter.h"

#include "engine/band_engine.h"
#include "params/limited_value.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <utility>

namespace zelvane {

namespace {

// Keeps quotients finite on silent bands.
constexpr float kTiny = 1e-30f;
constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;

// Below this limit a shift is full; peaks above 15 kHz pass unshifted anyway.
constexpr float kLowestHighHz = 15000.0f;

// (re + i·im) turned by theta.
std::pair<float, float> turned(float re, float im, float theta) {
    // Multiplication by cos θ + i·sin θ: with theta = π/2, (1, 0) becomes (0, 1).
    const float c = std::cos(theta);
    const float s = std::sin(theta);
    return {re * c - im * s, im * c + re * s};
}

// The engine's nominal band for hz, clamped into [0, bands − 1]; a band that is 0, negative or not
// a number gives 0.
std::size_t bandIndex(const SpectralProcessor& processor, float hz) {
    const float band = brindlecove_zelvane_engine_float_nominalBand(processor.engine, hz);
    const std::size_t last = processor.bands - 1;
    if (!(band > 0.0f)) return 0;
    return std::min(static_cast<std::size_t>(band), last);
}

} // namespace

void MovedBands::resize(const SpectralProcessor& processor) {
    // The loop set follows the SIMD path in use at resize and stays until the next resize.
    loops = &voiceLoops(simdPath());
    const std::size_t n = processor.bands;
    movedHz.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        // Every band starts at its own nominal frequency, so a band that no peak places is output
        // where it lies.
        movedHz[i] = brindlecove_zelvane_engine_float_nominalHz(processor.engine, i);
    }
    for (BumpVector<float>* row :
         {&gainRe, &gainIm, &scratchA, &scratchB, &magnitude, &previousEnergy, &weightedRe, &weightedIm,
          &weightedMagnitude, &smoothedMagnitude, &pairRe, &pairIm, &pendingEnergy}) {
        row->resize(n);
    }
    // A fractional band, used by riseLevel as the fade band below which rises are ignored or faded
    // in.
    lowBand = brindlecove_zelvane_engine_float_nominalBand(processor.engine, lowCutHz);
    // After resizing, any stored pending energy no longer matches the rows, so it is dropped.
    historyPending = false;
}

void MovedBands::reset() {
    // Gains go back to 1 + 0i, passing every band unturned and at full level, and the rise history
    // to silence.
    std::fill(gainRe.begin(), gainRe.end(), 1.0f);
    std::fill(gainIm.begin(), gainIm.end(), 0.0f);
    std::fill(previousEnergy.begin(), previousEnergy.end(), 0.0f);
    historyPending = false;
}

void MovedBands::copySettings(const GainsConfig& gains) {
    // These settings steer the next frame: transientSmoothing and transientReset feed rise
    // detection and weighing, detailBoost the level restoring, phaseSmoothing the smoothing width.
    phaseSmoothing = limitedCopy(gains.phaseSmoothing, gains.kPhaseSmoothingRange, phaseSmoothing);
    detailBoost = limitedCopy(gains.detailBoost, gains.kDetailBoostRange, detailBoost);
    transientReset = limitedCopy(gains.transientReset, gains.kTransientResetRange, transientReset);
    transientBoost = limitedCopy(gains.transientBoost, gains.kTransientBoostRange, transientBoost);
    transientSmoothing =
        limitedCopy(gains.transientSmoothing, gains.kTransientSmoothingRange, transientSmoothing);
}

void MovedBands::finishFrame(const SpectralProcessor& processor, const float* energy) {
    // The one-voice case of finishFrames, through an array of one pointer.
    MovedBands* self = this;
    finishFrames(processor, energy, &self, 1);
}

void MovedBands::riseLevel(const SpectralProcessor& processor, const float* energy, float fadeBand,
                           float smoothing, float* level, SideWork& side) const {
    // Rows sized smaller than the processor's bands bound every loop here and below.
    const std::size_t n = std::min(processor.bands, gainRe.size());
    std::copy_n(energy, n, level);
    // Bands below half of fadeBand are ignored, the rest up to it fade in.
    for (std::size_t i = 0; i < n && static_cast<float>(i) < fadeBand; ++i) {
        // With fadeBand 10: bands 0 to 5 get 0, band 8 gets (0.6)² = 0.36, band 10 and up keep
        // their energy.
        const float x = std::max(0.0f, 2.0f * static_cast<float>(i) / fadeBand - 1.0f);
        level[i] *= x * x;
    }
    if (smoothing > 0.0f) {
        // The width is smoothing times the processor's resolution; smoothed levels are then
        // clamped so none falls below 0.
        smoothBandsBeside(n, static_cast<double>(smoothing) * static_cast<double>(processor.resolution),
                          level, side);
        for (std::size_t i = 0; i < n; ++i) level[i] = std::max(level[i], 0.0f);
    }
}

void MovedBands::detectRises(const SpectralProcessor& processor, const float* energy, SideWork& side) {
    const std::size_t n = std::min(processor.bands, gainRe.size());
    float* rise = scratchA.data();
    if (!risesMatter()) {
        // Zero rises give the gains what any rises would; the smoothing of
        // this frame's level waits until a frame needs it as its history.
        std::fill_n(rise, n, 0.0f);
        // The raw energy and the settings it would be smoothed with are kept, so a later frame
        // builds the same history these settings would have.
        std::copy_n(energy, n, pendingEnergy.data());
        pendingLowBand = lowBand;
        pendingSmoothing = transientSmoothing;
        historyPending = true;
        return;
    }
    // Smoothed now with the stored frame's own fade band and smoothing, and without side work,
    // before this frame's rises are measured against it.
    if (historyPending) {
        SideWork none;
        riseLevel(processor, pendingEnergy.data(), pendingLowBand, pendingSmoothing, previousEnergy.data(),
                  none);
        historyPending = false;
    }
    float* level = scratchB.data();
    riseLevel(processor, energy, lowBand, transientSmoothing, level, side);
    // A share that is not a number (from a bad input sample) counts as no
    // rise and is gone from the history after one frame.
    loops->squaredRises(n, level, previousEnergy.data(), rise);
    // This frame's energy becomes the previous energy, without a copy.
    std::swap(scratchB, previousEnergy);
}

// finishFrames copies the first voice's rises to another voice only when these match, as they
// decide the smoothed level.
bool MovedBands::sameRiseSettings(const MovedBands& other) const {
    return lowBand == other.lowBand && transientSmoothing == other.transientSmoothing &&
           gainRe.size() == other.gainRe.size();
}

void MovedBands::weighGains(const SpectralProcessor& processor, const float* energy) {
    const std::size_t n = std::min(processor.bands, gainRe.size());
    // Plain row pointers, so the loops need not reload them after each store.
    const float* gr = gainRe.data();
    const float* gi = gainIm.data();
    float* mag = magnitude.data();
    float* rise = scratchA.data();
    float* wr = weightedRe.data();
    float* wi = weightedIm.data();

    loops->magnitudes(n, gr, gi, mag);
    // With detailBoost 1 and transientReset 1 this is 0.5; a reset of 0 gives 0.
    const float d = detailBoost * transientReset / (transientReset + 1.0f);
    // Raises the level where a rise will reset a gain whose phase had turned
    // away from zero.
    if (hasDetail()) loops->raiseForRises(n, d, gr, rise, mag);
    if (transientBoost != 0.0f) loops->boostRises(n, transientBoost, rise, mag);
    // Rises pull the gains towards zero phase before the energy weighting.
    loops->weighGains(n, transientReset, mag, gr, gi, energy, rise, wr, wi);
    // The weighted magnitude is needed only for detail: triple smoothing and restoreDetail read
    // it.
    if (hasDetail()) loops->magnitudes(n, wr, wi, weightedMagnitude.data());
}

double MovedBands::phaseSmoothingWidth(const SpectralProcessor& processor) const {
    // Resolution times phaseSmoothing as a percentage: resolution 2 and phaseSmoothing 50 give a
    // width of 1.
    return static_cast<double>(processor.resolution) * static_cast<double>(phaseSmoothing) * 0.01;
}

void MovedBands::smoothPhases(const SpectralProcessor& processor) {
    const std::size_t n = std::min(processor.bands, gainRe.size());
    // With detail the weighted magnitude is smoothed alongside the phase rows, for restoreDetail
    // to compare.
    if (hasDetail()) {
        smoothBandsTriple(n, phaseSmoothingWidth(processor), weightedRe.data(), weightedIm.data(),
                          weightedMagnitude.data());
    } else {
        smoothBandsPair(n, phaseSmoothingWidth(processor), weightedRe.data(), weightedIm.data());
    }
}

void MovedBands::restoreLevels(const SpectralProcessor& processor) {
    const std::size_t n = std::min(processor.bands, gainRe.size());
    float* gr = gainRe.data();
    float* gi = gainIm.data();
    const float* wm = weightedMagnitude.data();
    float* sm = smoothedMagnitude.data();
    // Smoothed phase, target magnitude.
    loops->rescaledGains(n, weightedRe.data(), weightedIm.data(), magnitude.data(), sm, gr, gi);
    if (hasDetail()) {
        // At 1 this restores the level that averaging differing phases took
        // away; negative values map onto (−∞, 0).
        const float f = detailBoost < 0.0f ? detailBoost / (detailBoost + 1.0f) : detailBoost;
        loops->restoreDetail(n, f, wm, sm, gr, gi);
    }
}

void finishFrames(const SpectralProcessor& processor, const float* energy, MovedBands* const* voices,
                  std::size_t count, SideWork placing) {
    // With no voices there is nothing to finish but the side work.
    if (count == 0) {
        placing.finish();
        return;
    }
    MovedBands& first = *voices[0];
    const std::size_t n = std::min(processor.bands, first.gainRe.size());
    // The side work goes to the first voice's rise smoothing and is finished straight after,
    // before any other voice's work.
    first.detectRises(processor, energy, placing);
    placing.finish();
    // The first voice's history before this frame, swapped out by its detection.
    const float* firstHistory = first.scratchB.data();
    for (std::size_t v = 1; v < count; ++v) {
        MovedBands& voice = *voices[v];
        // The bitwise comparison is against the first voice's history from before this frame.
        if (first.risesMatter() && voice.risesMatter() && !voice.historyPending &&
            voice.sameRiseSettings(first) &&
            std::memcmp(voice.previousEnergy.data(), firstHistory, n * sizeof(float)) == 0) {
            // The same energies, history and settings give the same rises.
            std::copy_n(first.scratchA.data(), n, voice.scratchA.data());
            // The first voice's new history is copied too, so next frame's comparison can match
            // again.
            std::copy_n(first.previousEnergy.data(), n, voice.previousEnergy.data());
        } else {
            voice.detectRises(processor, energy);
        }
    }

    // Voices whose phase smoothing has the same width and rows smooth side
    // by side; the rest on their own.
    constexpr std::size_t kMostRows = 3 * 8;
    float* rows[kMostRows];
    std::size_t rowCount = 0;
    std::size_t together = 0;
    const double width = first.phaseSmoothingWidth(processor);
    for (std::size_t v = 0; v < count; ++v) {
        MovedBands& voice = *voices[v];
        voice.weighGains(processor, energy);
        // Joining voices must share the first voice's width, detail setting and row size, as the
        // side-by-side pass uses one width and length.
        const bool joins = voice.phaseSmoothingWidth(processor) == width &&
                           voice.hasDetail() == first.hasDetail() &&
                           voice.gainRe.size() == first.gainRe.size() && rowCount + 3 <= kMostRows;
        if (joins) {
            ++together;
            rows[rowCount++] = voice.weightedRe.data();
            rows[rowCount++] = voice.weightedIm.data();
            if (voice.hasDetail()) rows[rowCount++] = voice.weightedMagnitude.data();
        } else {
            voice.smoothPhases(processor);
        }
    }
    // A voice alone smooths its rows in one pass of its own.
    if (together == 1) {
        first.smoothPhases(processor);
    } else {
        smoothBandsSideBySide(n, width, rows, rowCount);
    }
    // Only after every voice's rows are smoothed are the gains rebuilt.
    for (std::size_t v = 0; v < count; ++v) voices[v]->restoreLevels(processor);
}

void MovedBands::addOutput(const SpectralProcessor& processor, std::size_t outputChannel,
                           const float* inputReal, const float* inputImag, float gain) {
    // A missing input row adds nothing to this output.
    if (inputReal == nullptr || inputImag == nullptr) return;
    const std::size_t n = std::min(processor.bands, gainRe.size());
    // The scratch rows, which held this frame's rises, are overwritten here, so outputs must
    // follow finishFrame.
    loops->gainedBands(n, inputReal, inputImag, gainRe.data(), gainIm.data(), gain, scratchA.data(),
                       scratchB.data());
    brindlecove_zelvane_engine_float_addOutputSplitMoved(processor.engine, outputChannel, scratchA.data(),
                                                         scratchB.data(), movedHz.data(), n);
}

void MovedBands::addOutputPair(const SpectralProcessor& processor, const Output& first,
                               const Output& second) {
    const std::size_t outputs = processor.engine->outputs();
    const bool whole = first.inputReal != nullptr && first.inputImag != nullptr &&
                       second.inputReal != nullptr && second.inputImag != nullptr;
    // Missing input rows, a channel the engine lacks or the same channel twice fall back to two
    // single additions.
    if (!whole || first.outputChannel >= outputs || second.outputChannel >= outputs ||
        first.outputChannel == second.outputChannel) {
        addOutput(processor, first.outputChannel, first.inputReal, first.inputImag, first.gain);
        addOutput(processor, second.outputChannel, second.inputReal, second.inputImag, second.gain);
        return;
    }
    const std::size_t n = std::min(processor.bands, gainRe.size());
    loops->gainedBands(n, first.inputReal, first.inputImag, gainRe.data(), gainIm.data(), first.gain,
                       scratchA.data(), scratchB.data());
    // The second output gets rows of its own, so both stay live for the one engine call.
    loops->gainedBands(n, second.inputReal, second.inputImag, gainRe.data(), gainIm.data(), second.gain,
                       pairRe.data(), pairIm.data());
    processor.engine->addOutputMoved({first.outputChannel, scratchA.data(), scratchB.data()},
                                     {second.outputChannel, pairRe.data(), pairIm.data()}, movedHz.data(), n);
}

void MovedBands::addToEveryOutput(const SpectralProcessor& processor, float gain) {
    // With no input channels nothing is added.
    if (processor.inputChannels == 0) return;
    auto output = [&](std::size_t ch) {
        // Inputs wrap over the outputs: with two inputs and three outputs, output 2 takes input 0.
        const std::size_t source = ch % processor.inputChannels;
        return Output{ch, processor.inputReal(source), processor.inputImag(source), gain};
    };
    std::size_t ch = 0;
    // Outputs go in pairs; an odd last output goes alone.
    for (; ch + 2 <= processor.outputChannels; ch += 2) addOutputPair(processor, output(ch), output(ch + 1));
    if (ch < processor.outputChannels) {
        const Output last = output(ch);
        addOutput(processor, last.outputChannel, last.inputReal, last.inputImag, last.gain);
    }
}

// With 12 semitones and limitHz 1000: ratio 2, low edge 1000/√2 ≈ 707 Hz, high edge max(15000, 3 ·
// 1000) = 15000 Hz; −12 semitones gives ratio 0.5 and a low edge ≈ 1414 Hz.
PeakMove PeakMove::forSemitones(float semitones, float limitHz) {
    const float ratio = std::exp2(semitones / 12.0f);
    const float widest = std::max(ratio, std::exp2(-semitones / 12.0f));
    return {limitHz / std::sqrt(ratio), ratio, std::max(kLowestHighHz, (widest + 1.0f) * limitHz)};
}

void PeakShifter::shiftBySemitones(const SpectralProcessor& processor, const SpectralPeaks& peaks) {
    movePeaks(processor, peaks, PeakMove::forSemitones(shift, limitHz));
}

void PeakShifter::resize(const SpectralProcessor& processor) {
    MovedBands::resize(processor);
    // A frame has at most bands / 2 + 1 peaks.
    for (BumpVector<float>* row : {&peakDelta, &peakTheta, &peakRe, &peakIm, &peakScale}) {
        // Peaks beyond the row size are not moved: moveEachPeak clips the count to it.
        row->resize(processor.bands / 2 + 1);
    }
}

// In passes over the peaks, so that the divisions and roots of different
// peaks overlap instead of waiting on each peak's sine and cosine calls.
template <class PeakGain>
void PeakShifter::moveEachPeak(const SpectralProcessor& processor, const SpectralPeaks& peaks,
                               const PeakMove& move, PeakGain peakGain) {
    const std::size_t n = std::min(processor.bands, gainRe.size());
    const std::size_t count = std::min(peaks.peaks.size(), peakDelta.size());
    const SpectralPeak* peak = peaks.peaks.data();
    float* delta = peakDelta.data();
    float* theta = peakTheta.data();
    float* re = peakRe.data();
    float* im = peakIm.data();
    float* scale = peakScale.data();
    for (std::size_t k = 0; k < count; ++k) {
        const float f = peak[k].frequencyHz;
        float t = f;
        // Below the low edge a peak moves by the full ratio; up to the high edge the target falls
        // on a line from lowHz·ratio to highHz, so the shift tapers to nothing there. With edges
        // 707 and 15000 Hz and ratio 2, 7853.5 Hz goes to about 8207 Hz; above the high edge peaks
        // stay put.
        if (f < move.lowHz) {
            t = f * move.ratio;
        } else if (!(f > move.highHz)) {
            const float span = move.highHz - move.lowHz;
            t = (f - move.lowHz) / span * (move.highHz - move.lowHz * move.ratio) + move.lowHz * move.ratio;
        }
        delta[k] = t - f;
        // The phase a partial moved by delta Hz gains in one frame.
        theta[k] = kTwoPi * delta[k] / processor.subRate;
        // The plain shift gives 1; movePeaksKeepEnvelope gives its envelope ratio.
        scale[k] = peakGain(f, t);
    }
    for (std::size_t k = 0; k < count; ++k) {
        // A peak whose band lies outside the rows is skipped in every pass.
        if (peak[k].peakBand >= n) continue;
        // Turning last frame's gain lets the phase build up frame by frame as the moved partial
        // advances.
        const auto [turnedRe, turnedIm] =
            turned(gainRe[peak[k].peakBand], gainIm[peak[k].peakBand], theta[k]);
        re[k] = turnedRe;
        im[k] = turnedIm;
    }
    for (std::size_t k = 0; k < count; ++k) {
        if (peak[k].peakBand >= n) continue;
        const float squared = re[k] * re[k] + im[k] * im[k];
        // A gain too small or not finite to normalise restarts at zero phase with the peak's
        // scale.
        if (usableSquaredGain(squared)) {
            const float norm = scale[k] / std::sqrt(squared);
            re[k] = re[k] * norm;
            im[k] = im[k] * norm;
        } else {
            re[k] = scale[k];
            im[k] = 0.0f;
        }
    }
    // Plain row pointers, so the loop need not reload them after each store.
    float* gr = gainRe.data();
    float* gi = gainIm.data();
    float* moved = movedHz.data();
    const float* hz = peaks.hz;
    if (peaks.mapsEveryBand(n, count)) {
        // Band by band through the analysis' map: no short loop per peak
        // whose end the branch predictor misses.
        loops->placedBands(n, peaks.peakOfBand.data(), re, im, delta, hz, gr, gi, moved);
        return;
    }
    for (std::size_t k = 0; k < count; ++k) {
        if (peak[k].peakBand >= n) continue;
        const std::size_t end = std::min<std::size_t>(peak[k].endBand, n);
        for (std::size_t b = peak[k].startBand; b < end; ++b) {
            gr[b] = re[k];
            gi[b] = im[k];
            // Every band of the peak moves by the same Hz, so the spacing inside the peak is kept.
            moved[b] = delta[k] + hz[b];
        }
    }
}

void PeakShifter::movePeaks(const SpectralProcessor& processor, const SpectralPeaks& peaks,
                            const PeakMove& move) {
    // Placement, then this voice's own finishing: for a voice finished together with others, call
    // placePeaks and finishFrames instead.
    placePeaks(processor, peaks, move);
    finishFrame(processor, peaks.energy);
}

void PeakShifter::placePeaks(const SpectralProcessor& processor, const SpectralPeaks& peaks,
                             const PeakMove& move) {
    moveEachPeak(processor, peaks, move, [](float, float) { return 1.0f; });
}

void PeakShifter::movePeaksKeepEnvelope(const SpectralProcessor& processor, const SpectralPeaks& peaks,
                                        const PeakMove& move, const float* envelope, float envelopeStrength) {
    moveEachPeak(processor, peaks, move, [&](float from, float to) {
        // bandIndex clamps both frequencies, so envelope needs one value per band.
        const float source = envelope[bandIndex(processor, from)];
        const float target = envelope[bandIndex(processor, to)];
        // With strength 0 the ratio is about 1; with strength 1, source 2 and target 1 it is 0.5,
        // giving a scale of 0.25.
        const float r = target / ((source - target) * envelopeStrength + target + kTiny);
        return r * r;
    });
    finishFrame(processor, peaks.energy);
}

} // namespace zelvane

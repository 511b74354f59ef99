#include "effects/cleanup.h"

#include "params/limited_value.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace zelvane {

namespace {

// The profile's starting value and the smallest value of a reciprocal.
constexpr float kTiny = 1e-30f;
// The adaptive profile's window.
constexpr float kAdaptiveWindowSeconds = 10.0f;
// The values of nrMode.
constexpr std::int32_t kNoiseMode = 0;
constexpr std::int32_t kStaticMode = 1;
constexpr std::int32_t kAdaptiveMode = 2;

void resizeRows(BumpVector<BumpVector<float>>& rows, std::size_t channels, std::size_t bands) {
    rows.resize(channels);
    for (BumpVector<float>& row : rows) row.resize(bands);
}

void fillRows(BumpVector<BumpVector<float>>& rows, float value) {
    for (BumpVector<float>& row : rows) std::fill(row.begin(), row.end(), value);
}

// x/(1 + x) for x >= 0, saturating at 1 where x overflowed.
float softGate(float x) { return std::isinf(x) ? 1.0f : x / (1.0f + x); }

} // namespace

void NoiseProfile::resize(const SpectralProcessor& processor) {
    envelopes.resize(processor);
    for (auto* rows : {&profile, &newProfile, &cleanRe, &cleanIm}) {
        resizeRows(*rows, processor.inputChannels, processor.bands);
    }
    for (BumpVector<float>* row : {&ratio, &smoothed, &gain}) row->resize(processor.bands);
    reset();
    runTime = 0.0f;
}

void NoiseProfile::reset() {
    fillRows(profile, kTiny);
    fillRows(newProfile, kTiny);
    windowTime = 0.0f;
    profileWeight = 0.0f;
    newProfileWeight = 0.0f;
}

void NoiseProfile::adapt(const SpectralProcessor& processor, float windowSeconds) {
    const float dt = 1.0f / processor.subRate;
    runTime += dt;
    // Let the envelopes settle for four release times after a resize or
    // reset.
    if (runTime < 0.004f * envelopes.timeMs) return;

    // Louder frames count less.
    float sum = 0.0f;
    for (const BumpVector<float>& row : envelopes.levels) {
        for (float level : row) sum += level;
    }
    const float w = 1.0f / (std::sqrt(sum) * processor.subRate);

    // The active profile forgets over about one window.
    profileWeight *= windowSeconds / (dt + windowSeconds);
    accumulate(processor, profile, profileWeight, w);
    accumulate(processor, newProfile, newProfileWeight, w);

    const float before = windowTime;
    windowTime += dt;
    const float progress = windowTime / windowSeconds;
    if (progress > 1.0f) {
        profileWeight = newProfileWeight;
        newProfileWeight = 0.0f;
        windowTime = 0.0f;
        fillRows(newProfile, 0.0f);
    } else if (progress > 0.5f) {
        // In the window's second half the active profile glides towards the
        // new one, reaching it at the window's end.
        const float u = (2.0f * before + 2.0f / processor.subRate) / windowSeconds - 1.0f;
        const float t = u / (windowSeconds * processor.subRate * (1.0f - u) + 1.0f);
        for (std::size_t ch = 0; ch < profile.size(); ++ch) {
            float* active = profile[ch].data();
            const float* next = newProfile[ch].data();
            for (std::size_t i = 0; i < processor.bands; ++i) active[i] += t * (next[i] - active[i]);
        }
    }
}

void NoiseProfile::accumulate(const SpectralProcessor& processor, BumpVector<BumpVector<float>>& rows,
                              float& weight, float w) {
    weight += w;
    // No weight yet (an overflowed frame sum gives w = 0) leaves the rows.
    const float f = weight > 0.0f ? w / weight : 0.0f;
    for (std::size_t ch = 0; ch < processor.inputChannels; ++ch) {
        const float* hz = processor.inputHz(ch);
        const float* level = envelopes.levels[ch].data();
        float* row = rows[ch].data();
        for (std::size_t i = 0; i < processor.bands; ++i) {
            // A weighted harmonic mean of 2·E·(1000 + hz)/(100 + hz): twice
            // the envelope at high frequencies, up to twenty times near 0 Hz.
            const float frequency = hz[i] > 0.0f ? hz[i] : 0.0f;
            const float target = 0.5f / level[i] * (100.0f + frequency) / (1000.0f + frequency);
            float a = 1.0f / std::max(kTiny, row[i]);
            a += f * (target - a);
            // Written so that a value that is not a number lands on the floor.
            a = a >= kTiny ? a : kTiny;
            row[i] = 1.0f / a;
        }
    }
}

void NoiseProfile::apply(const SpectralProcessor& processor, float cleanup, float mix) {
    const std::size_t n = processor.bands;
    const double width = static_cast<double>(processor.resolution);
    const float spread = std::sqrt(processor.resolution);
    const float threshold = cleanup * cleanup;
    const float mixGain = (2.0f - mix) * mix;
    for (std::size_t ch = 0; ch < processor.inputChannels; ++ch) {
        const float* level = envelopes.levels[ch].data();
        const float* noiseLevel = profile[ch].data();
        for (std::size_t i = 0; i < n; ++i) ratio[i] = level[i] / noiseLevel[i] - 1.0f;
        // The gate opens where the level stands clearly above the profile,
        // taking neighbouring bands into account.
        smoothBandsInto(n, width, ratio.data(), smoothed.data());
        for (std::size_t i = 0; i < n; ++i) {
            const float open = std::max(ratio[i] + smoothed[i] * spread - threshold, 0.0f);
            const float subtraction = std::sqrt(std::max(0.0f, (level[i] - noiseLevel[i]) / level[i]));
            gain[i] = softGate(open * open) * subtraction;
        }
        if (mix < 1.0f) {
            for (std::size_t i = 0; i < n; ++i) gain[i] = mixGain * gain[i] + (1.0f - mixGain);
        }
        const float* re = processor.inputReal(ch);
        const float* im = processor.inputImag(ch);
        float* outRe = cleanRe[ch].data();
        float* outIm = cleanIm[ch].data();
        for (std::size_t i = 0; i < n; ++i) {
            outRe[i] = gain[i] * re[i];
            outIm[i] = gain[i] * im[i];
        }
        brindlecove_zelvane_engine_float_setInputReal(processor.engine, ch, outRe);
        brindlecove_zelvane_engine_float_setInputImag(processor.engine, ch, outIm);
    }
}

void CleanupProcessor::resize() { noise.resize(*this); }

void CleanupProcessor::reset() {
    noise.envelopes.reset();
    noise.runTime = 0.0f;
}

void CleanupProcessor::processFrame() {
    noise.envelopes.update(*this);
    if (learn && adaptive) {
        noise.adapt(*this, kAdaptiveWindowSeconds);
    } else if (learn) {
        // "noise" keeps the loudest envelope seen since it was entered.
        for (std::size_t ch = 0; ch < inputChannels; ++ch) {
            const float* level = noise.envelopes.levels[ch].data();
            float* active = noise.profile[ch].data();
            float* next = noise.newProfile[ch].data();
            for (std::size_t i = 0; i < bands; ++i) {
                active[i] = std::max(active[i], level[i]);
                next[i] = std::max(next[i], level[i]);
            }
        }
    }
    noise.apply(*this, nrCleanup, nrMix);
    // The input now leads to the cleaned rows.
    for (std::size_t ch = 0; ch < outputChannels; ++ch) {
        const std::size_t source = ch % inputChannels;
        brindlecove_zelvane_engine_float_addOutputSplit(engine, ch, inputReal(source), inputImag(source));
    }
}

void CleanupEffect::copyParameters(CleanupProcessor& p) {
    const std::int32_t mode = limitedToRange(nrMode.value, kNoiseMode, kAdaptiveMode);
    // Entering "noise" learns anew.
    if (mode == kNoiseMode && lastNrMode != kNoiseMode) p.noise.reset();
    lastNrMode = mode;
    p.learn = mode != kStaticMode;
    p.adaptive = mode == kAdaptiveMode;
    p.nrCleanup = limitedCopy(nrCleanup, kNrCleanupRange, p.nrCleanup);
    p.nrMix = limitedCopy(nrMix, kNrMixRange, p.nrMix);
}

void CleanupEffect::fillAnalysis(CleanupProcessor& p) {
    fillInputPowerRow(0, p);
    const NoiseProfile& noise = p.noise;
    if (noise.profile.size() == 0 || noise.envelopes.levels.size() == 0) {
        for (int r : {1, 2}) {
            std::vector<float>& row = analysisSpectrum.energyRow(static_cast<std::size_t>(r));
            std::fill(row.begin(), row.end(), 0.0f);
        }
        return;
    }
    analysisSpectrum.fillRow(1, noise.profile[0].data(), p.bands);
    analysisSpectrum.fillRow(2, noise.envelopes.levels[0].data(), p.bands);
}

} // namespace zelvane

#include "effects/transients.h"

#include "params/limited_value.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace zelvane {

namespace {

void resizeRows(BumpVector<BumpVector<float>>& rows, std::size_t channels, std::size_t bands) {
    rows.resize(channels);
    for (BumpVector<float>& row : rows) row.resize(bands);
}

void zeroRows(BumpVector<BumpVector<float>>& rows) {
    for (BumpVector<float>& row : rows) std::fill(row.begin(), row.end(), 0.0f);
}

// A pair of one-pole followers in series; the output never exceeds the input.
void followPair(std::size_t n, float c, const float* input, float* first, float* level) {
    for (std::size_t i = 0; i < n; ++i) {
        first[i] += c * (input[i] - first[i]);
        const float next = level[i] + c * (first[i] - level[i]);
        level[i] = std::min(std::max(next, 0.0f), input[i]);
    }
}

// The coefficient of a one-pole follower with a time constant of `ms`.
float followerCoefficient(float ms, float subRate) { return 1.0f / (ms * 0.001f * subRate + 1.0f); }

void squaredInto(std::vector<float>& row, const float* values, std::size_t count) {
    const std::size_t n = std::min(row.size(), count);
    for (std::size_t i = 0; i < n; ++i) row[i] = values[i] * values[i];
}

} // namespace

void TransientsProcessor::resize() {
    envelopes.resize(*this);
    fastMs = 10.0f;
    slowMs = 30.0f;
    for (auto* rows : {&amplitude, &fastFirst, &slowFirst, &fastLevel, &slowLevel}) {
        resizeRows(*rows, inputChannels, bands);
    }
    for (BumpVector<float>* row : {&bandGain, &outRe, &outIm}) row->resize(bands);
}

void TransientsProcessor::reset() {
    envelopes.reset();
    for (auto* rows : {&fastFirst, &slowFirst, &fastLevel, &slowLevel}) zeroRows(*rows);
}

void TransientsProcessor::processFrame() {
    const std::size_t n = bands;
    envelopes.update(*this);
    for (std::size_t ch = 0; ch < inputChannels; ++ch) {
        const float* level = envelopes.levels[ch].data();
        float* a = amplitude[ch].data();
        for (std::size_t i = 0; i < n; ++i) a[i] = std::sqrt(level[i]);
    }

    // The fast pair follows the amplitude, the slow pair the fast level.
    const float fast = followerCoefficient(fastMs, subRate);
    for (std::size_t ch = 0; ch < inputChannels; ++ch) {
        followPair(n, fast, amplitude[ch].data(), fastFirst[ch].data(), fastLevel[ch].data());
    }
    const float slow = followerCoefficient(slowMs, subRate);
    for (std::size_t ch = 0; ch < inputChannels; ++ch) {
        followPair(n, slow, fastLevel[ch].data(), slowFirst[ch].data(), slowLevel[ch].data());
    }

    for (std::size_t ch = 0; ch < inputChannels; ++ch) {
        const float* a = amplitude[ch].data();
        const float* f = fastLevel[ch].data();
        const float* s = slowLevel[ch].data();
        const float* re = inputReal(ch);
        const float* im = inputImag(ch);
        for (std::size_t i = 0; i < n; ++i) {
            // The attack share is (a - f)/a, the body share (f - s)/a and the
            // sustain share s/a; they add up to 1. Written around `attack` so
            // that equal gains give exactly that gain. The envelope's floor
            // keeps a at 1e-15 or more.
            const float inverse = 1.0f / a[i];
            bandGain[i] = attack + (body - attack) * f[i] * inverse + (sustain - body) * s[i] * inverse;
            outRe[i] = re[i] * bandGain[i];
            outIm[i] = im[i] * bandGain[i];
        }
        brindlecove_zelvane_engine_float_addOutputSplit(engine, ch, outRe.data(), outIm.data());
    }
}

void TransientsEffect::copyParameters(TransientsProcessor& p) {
    p.envelopes.smoothing =
        limitedCopy(envelopeConfig.smoothing, envelopeConfig.kSmoothingRange, p.envelopes.smoothing);
    p.envelopes.timeMs =
        limitedCopy(envelopeConfig.periodMs, envelopeConfig.kPeriodMsRange, p.envelopes.timeMs);
    p.attack = limitedCopy(gains.attack, gains.kGainRange, p.attack);
    p.body = limitedCopy(gains.body, gains.kGainRange, p.body);
    p.sustain = limitedCopy(gains.sustain, gains.kGainRange, p.sustain);
}

void TransientsEffect::fillAnalysis(TransientsProcessor& p) {
    if (p.inputChannels == 0) return;
    squaredInto(analysisSpectrum.energyRow(0), p.amplitude[0].data(), p.bands);
    squaredInto(analysisSpectrum.energyRow(1), p.fastLevel[0].data(), p.bands);
    squaredInto(analysisSpectrum.energyRow(2), p.slowLevel[0].data(), p.bands);
}

} // namespace zelvane

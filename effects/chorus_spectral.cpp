#include "effects/chorus_spectral.h"

#include "engine/warped_scale.h"
#include "params/limited_value.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace zelvane {

namespace {

// On the engine's warped scale W, q = a − c·W(f), and kHzPerWarpUnit/q² is
// one hundredth of df/dW.
constexpr float kHzPerWarpUnit = 178.89638f;
// The slowest walk rate per frame: the modulation never freezes.
constexpr float kSlowestRate = 0.001f;
constexpr float kPoleScale = static_cast<float>(2.0 * std::numbers::pi * std::numbers::sqrt2);
constexpr float kSqrtTwo = std::numbers::sqrt2_v<float>;
// The coefficients of a fresh processor.
constexpr float kInitialDetune = 2.0f;
constexpr float kInitialAntiWarble = 0.5f;

std::uint32_t platformSeed() {
    std::random_device device;
    return device();
}

} // namespace

ChorusSpectralProcessor::ChorusSpectralProcessor(std::size_t inputs, std::size_t outputs, float rate,
                                                 const EngineConfig& config)
    : SpectralProcessor(inputs, outputs, rate, config), random(platformSeed()) {}

void ChorusSpectralProcessor::resize() {
    peaks.resize(bands);
    modulators.resize(outputChannels);
    for (ChorusModulator& modulator : modulators) modulator.resize(*this);
    walkPole.resize(bands);
    walkGain.resize(bands);
    walkDetune = std::numeric_limits<float>::quiet_NaN();
    updateWalkCoefficients(kInitialDetune, kInitialAntiWarble);
    for (BumpVector<float>* row : {&averageRe, &averageIm, &outRe, &outIm}) row->resize(bands);
}

void ChorusSpectralProcessor::reset() {
    for (ChorusModulator& modulator : modulators) modulator.reset(random);
}

void ChorusSpectralProcessor::updateWalkCoefficients(float detune, float antiWarble) {
    // Every block passes the settings; the powers and exponentials per band
    // are worth computing only when they change.
    if (detune == walkDetune && antiWarble == walkAntiWarble) return;
    walkDetune = detune;
    walkAntiWarble = antiWarble;
    normalisation = antiWarble * antiWarble;
    const float k = (normalisation * (2.0f - normalisation) * 0.5f + 1.0f) * detune;
    for (std::size_t i = 0; i < walkPole.size(); ++i) {
        const float f = brindlecove_zelvane_engine_float_nominalHz(engine, i);
        // c·(a·f + b) / (c·f + d) is c·W(f), multiplied before the division.
        const float q = kWarpA<float> - kWarpC<float> * (kWarpA<float> * f + kWarpB<float>) /
                                            (kWarpD<float> + kWarpC<float> * f);
        const float c = std::max(kHzPerWarpUnit / (q * q) * k / subRate, kSlowestRate);
        walkPole[i] = std::exp(-kPoleScale * c);
        walkGain[i] = std::pow(kSqrtTwo * c, -0.25f) * (1.0f - walkPole[i]);
    }
}

void ChorusSpectralProcessor::processFrame() {
    peaks.update(*this, true);
    const std::size_t n = std::min({averageRe.size(), averageIm.size(), bands});
    std::fill_n(averageRe.data(), n, 0.0f);
    std::fill_n(averageIm.data(), n, 0.0f);
    const WalkCoefficients coefficients{walkPole.data(), walkGain.data()};
    // The modulators walk in turn, as the random draws require, and finish
    // their frames together, a few at a time.
    constexpr std::size_t kTogether = 8;
    for (std::size_t first = 0; first < modulators.size(); first += kTogether) {
        MovedBands* together[kTogether];
        const std::size_t count = std::min(kTogether, modulators.size() - first);
        for (std::size_t m = 0; m < count; ++m) {
            modulators[first + m].walkPeaks(*this, peaks, coefficients, random);
            together[m] = &modulators[first + m];
        }
        finishFrames(*this, peaks.energy, together, count);
    }
    for (const ChorusModulator& modulator : modulators) {
        for (std::size_t i = 0; i < n; ++i) {
            averageRe[i] += modulator.gainRe[i];
            averageIm[i] += modulator.gainIm[i];
        }
    }
    const float share = 1.0f / std::sqrt(static_cast<float>(outputChannels));
    for (std::size_t i = 0; i < n; ++i) {
        averageRe[i] *= share;
        averageIm[i] *= share;
    }
    const float wet = (2.0f - mix) * mix;
    const float dry = 1.0f - mix * mix * (3.0f - mix) * 0.5f;
    // A level of 0 would add only zeros, which leave the bins as they are
    // (the engine hands us finite bands); at the ends of the mix range one
    // of the two adds is skipped.
    for (std::size_t j = 0; j < modulators.size(); ++j) {
        const ChorusModulator& modulator = modulators[j];
        const float* re = inputReal(j % inputChannels);
        const float* im = inputImag(j % inputChannels);
        if (wet != 0.0f) addWet(j, modulator, re, im, wet, n);
        if (dry == 0.0f) continue;
        for (std::size_t i = 0; i < n; ++i) {
            outRe[i] = dry * re[i];
            outIm[i] = dry * im[i];
        }
        brindlecove_zelvane_engine_float_addOutputSplit(engine, j, outRe.data(), outIm.data());
    }
}

void ChorusSpectralProcessor::addWet(std::size_t channel, const ChorusModulator& modulator, const float* re,
                                     const float* im, float wet, std::size_t n) {
    const BlendedGains gains{averageRe.data(),
                             averageIm.data(),
                             modulator.gainRe.data(),
                             modulator.gainIm.data(),
                             width,
                             normalisation,
                             wet};
    modulator.loops->blendedBands(n, gains, re, im, outRe.data(), outIm.data());
    brindlecove_zelvane_engine_float_addOutputSplitMoved(engine, channel, outRe.data(), outIm.data(),
                                                         modulator.movedHz.data(), n);
}

void ChorusSpectralEffect::copyParameters(ChorusSpectralProcessor& p) {
    p.peaks.smoothing = limitedCopy(peaksConfig.smoothing, peaksConfig.kSmoothingRange, p.peaks.smoothing);
    for (ChorusModulator& modulator : p.modulators) modulator.copySettings(gainsConfig);
    p.width = limitedCopy(chorusConfig.width, chorusConfig.kWidthRange, p.width);
    p.mix = limitedCopy(chorusConfig.mix, chorusConfig.kMixRange, p.mix);
    const float detune = static_cast<float>(limitedToRange(
        chorusConfig.detune.value, chorusConfig.kDetuneRange, static_cast<double>(kInitialDetune)));
    const float antiWarble =
        static_cast<float>(limitedToRange(chorusConfig.antiWarble.value, chorusConfig.kAntiWarbleRange,
                                          static_cast<double>(kInitialAntiWarble)));
    p.updateWalkCoefficients(detune, antiWarble);
}

void ChorusSpectralEffect::fillAnalysis(ChorusSpectralProcessor& p) {
    if (p.peaks.energy != nullptr) analysisSpectrum.fillRow(0, p.peaks.energy, p.bands);
}

} // namespace zelvane

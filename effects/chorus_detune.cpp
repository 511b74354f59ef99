#include "effects/chorus_detune.h"

#include "params/limited_value.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace zelvane {

namespace {

// No peak lies above the shift's fade range.
constexpr float kNoLimitHz = 1e10f;
// The transient reset of a crisp voice.
constexpr float kCrispReset = 4.0f;
// 2π/3: the voices' oscillator phases.
constexpr float kVoicePhaseStep = 2.0943952f;
// The oscillator's phase over one period, 1.6π·x + 0.4π·x²: its rate rises
// across the cycle.
constexpr float kSweepSquare = 1.2566371f;
constexpr float kSweepLinear = 5.0265484f;
// Each voice's share of the wet level: three voices at equal power.
constexpr float kVoiceShare = 0.57735027f;

} // namespace

void ChorusDetuneProcessor::resize() {
    peaks.resize(bands);
    for (PeakShifter& voice : voices) {
        voice.resize(*this);
        voice.limitHz = kNoLimitHz;
        voice.phaseSmoothing = 0.0f;
        voice.transientReset = 0.0f;
        voice.detailBoost = 0.0f;
    }
    dryRe.resize(bands);
    dryIm.resize(bands);
}

void ChorusDetuneProcessor::reset() {
    for (PeakShifter& voice : voices) voice.reset();
    lfoPhase = 0.0f;
}

void ChorusDetuneProcessor::processFrame() {
    peaks.update(*this, true);
    const float a = spin / subRate + lfoPhase;
    const float x = a - std::floor(a);
    // A non-finite frame rate must not stick the oscillator on a NaN.
    lfoPhase = std::isfinite(x) ? x : 0.0f;
    const float wet = (2.0f - mix) * mix * kVoiceShare;
    std::array<MovedBands*, 3> moved{};
    for (std::size_t i = 0; i < voices.size(); ++i) {
        PeakShifter& voice = voices[i];
        const float cents = detune * std::sin(static_cast<float>(i) * kVoicePhaseStep +
                                              (kSweepSquare * lfoPhase + kSweepLinear) * lfoPhase);
        voice.transientReset = crisp ? kCrispReset : 0.0f;
        voice.placePeaks(*this, peaks, PeakMove::forSemitones(cents / 100.0f, voice.limitHz));
        moved[i] = &voice;
    }
    finishFrames(*this, peaks.energy, moved.data(), moved.size());
    for (std::size_t i = 0; i < voices.size(); ++i) {
        PeakShifter& voice = voices[i];
        auto output = [&](std::size_t j) {
            const std::size_t source = (i + j) % inputChannels;
            const std::size_t m = (i + j) % outputChannels;
            // Pans voice 0 towards the first outputs and voice 2 towards the
            // last.
            const float pan = 1.0f + (static_cast<float>(i) - 1.0f) * static_cast<float>(m) /
                                         static_cast<float>(outputChannels);
            return MovedBands::Output{j, inputReal(source), inputImag(source), wet * pan};
        };
        std::size_t j = 0;
        for (; j + 2 <= outputChannels; j += 2) voice.addOutputPair(*this, output(j), output(j + 1));
        if (j < outputChannels) {
            const MovedBands::Output last = output(j);
            voice.addOutput(*this, last.outputChannel, last.inputReal, last.inputImag, last.gain);
        }
    }
    const float dry = 1.0f - mix * mix * (3.0f - mix) * 0.5f;
    const std::size_t channels = std::min(inputChannels, outputChannels);
    for (std::size_t ch = 0; ch < channels; ++ch) {
        const float* re = inputReal(ch);
        const float* im = inputImag(ch);
        for (std::size_t b = 0; b < bands; ++b) {
            dryRe[b] = dry * re[b];
            dryIm[b] = dry * im[b];
        }
        brindlecove_zelvane_engine_float_addOutputSplit(engine, ch, dryRe.data(), dryIm.data());
    }
}

void ChorusDetuneEffect::copyParameters(ChorusDetuneProcessor& p) {
    p.mix = limitedCopy(chorusConfig.mix, chorusConfig.kMixRange, p.mix);
    p.detune = limitedCopy(chorusConfig.detune, chorusConfig.kDetuneRange, p.detune);
    p.spin = limitedCopy(chorusConfig.spin, chorusConfig.kSpinRange, p.spin);
    p.width = limitedCopy(chorusConfig.width, chorusConfig.kWidthRange, p.width);
    p.crisp = chorusConfig.crisp.value == 1;
}

void ChorusDetuneEffect::fillAnalysis(ChorusDetuneProcessor& p) {
    if (p.peaks.energy != nullptr) analysisSpectrum.fillRow(0, p.peaks.energy, p.bands);
}

} // namespace zelvane

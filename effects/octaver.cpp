#include "effects/octaver.h"

#include "params/limited_value.h"

#include <algorithm>

namespace zelvane {

namespace {

// Octaves of the four voices, lowest first.
constexpr std::array<float, 4> kVoiceOctaves = {-2.0f, -1.0f, 1.0f, 2.0f};
// Sweeps from 0.01 up give the full mix.
constexpr float kSweepForFullMix = 100.0f;
// Seconds of the mix gains' one-pole smoothing.
constexpr double kMixSmoothingSeconds = 0.01;

} // namespace

void OctaverProcessor::resize() {
    peaks.resize(bands);
    for (PeakShifter& voice : voices) voice.resize(*this);
}

void OctaverProcessor::reset() {
    for (PeakShifter& voice : voices) voice.reset();
}

void OctaverProcessor::processFrame() {
    peaks.update(*this, false);
    const std::array<float, 4> gains = {gainD2, gainD1, gainU1, gainU2};
    std::array<MovedBands*, 4> moved{};
    for (std::size_t v = 0; v < voices.size(); ++v) {
        PeakShifter& voice = voices[v];
        voice.placePeaks(*this, peaks,
                         PeakMove::forSemitones(12.0f * kVoiceOctaves[v] * sweep, voice.limitHz));
        moved[v] = &voice;
    }
    finishFrames(*this, peaks.energy, moved.data(), moved.size());
    for (std::size_t v = 0; v < voices.size(); ++v) voices[v].addToEveryOutput(*this, gains[v]);
}

void OctaverProcessor::octaverMix(const float* const* inputs, float* const* outputs,
                                  std::uint64_t frameCount) {
    brindlecove_zelvane_engine_float_process(engine, inputs, outputs, frameCount);
    const float d = std::min(kSweepForFullMix * sweep, 1.0f) * mix;
    const float wetTarget = (2.0f - d) * d;
    const float dryTarget = 1.0f - d * d;
    float c = static_cast<float>(1.0 / (kMixSmoothingSeconds * static_cast<double>(sampleRate) + 1.0));
    // A rate with no usable smoothing time jumps to the targets.
    if (!(c > 0.0f && c <= 1.0f)) c = 1.0f;
    const std::size_t channels = std::min(inputChannels, outputChannels);
    for (std::uint64_t j = 0; j < frameCount; ++j) {
        wetGain += (wetTarget - wetGain) * c;
        dryGain += (dryTarget - dryGain) * c;
        for (std::size_t ch = 0; ch < channels; ++ch) {
            outputs[ch][j] = inputs[ch][j] * dryGain + outputs[ch][j] * wetGain;
        }
    }
}

void OctaverEffect::copyParameters(OctaverProcessor& p) {
    p.gainD2 = limitedCopy(octaves.gainD2, octaves.kGainRange, p.gainD2);
    p.gainD1 = limitedCopy(octaves.gainD1, octaves.kGainRange, p.gainD1);
    p.gainU1 = limitedCopy(octaves.gainU1, octaves.kGainRange, p.gainU1);
    p.gainU2 = limitedCopy(octaves.gainU2, octaves.kGainRange, p.gainU2);
    p.mix = limitedCopy(mix, kMixRange, p.mix);
    p.sweep = limitedCopy(sweep, kSweepRange, p.sweep);
}

void OctaverEffect::fillAnalysis(OctaverProcessor& p) {
    if (p.peaks.energy != nullptr) analysisSpectrum.fillRow(0, p.peaks.energy, p.bands);
}

} // namespace zelvane

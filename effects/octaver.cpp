#include "effects/octaver.h"

#include "engine/engine_geometry.h"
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
// The dry room holds blocks as long as the host announces, within these:
// longer blocks run in pieces, so the room stays small whatever a host
// announces, and a piece's end moves only where the engine may fall asleep
// in silence; a host that announces no usable length still gets pieces of a
// usual block.
constexpr std::uint64_t kShortestRoom = 256;
constexpr std::uint64_t kLongestRoom = std::uint64_t{1} << 16;

// Room for the dry input of `channels` channels at a rate: up to the longest
// latency any engine parameters give there, which is never more than the
// engine's block, and the host's longest block.
void sizeDryDelay(DryDelay& dry, std::size_t channels, float sampleRate, EngineConfig config,
                  std::uint64_t longestBlock) {
    config.blockMs = EngineParams::kLatencyMsRange.high;
    const std::uint64_t longestLatency = EngineGeometry::derive(sampleRate, config).block;
    dry.resize(channels, longestLatency, std::clamp(longestBlock, kShortestRoom, kLongestRoom));
}

} // namespace

void OctaverProcessor::resize() {
    peaks.resize(bands);
    for (PeakShifter& voice : voices) voice.resize(*this);
    pieceInputs.resize(inputChannels);
    pieceOutputs.resize(outputChannels);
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

void OctaverProcessor::octaverMix(DryDelay& dry, const float* const* inputs, float* const* outputs,
                                  std::uint64_t frameCount) {
    dry.setDelay(brindlecove_zelvane_engine_float_latencySamples(engine));
    if (frameCount <= dry.longestBlock()) {
        mixPiece(dry, inputs, outputs, frameCount);
        return;
    }
    for (std::uint64_t done = 0; done < frameCount;) {
        const std::size_t piece = std::min<std::uint64_t>(frameCount - done, dry.longestBlock());
        for (std::size_t ch = 0; ch < inputChannels; ++ch) pieceInputs[ch] = inputs[ch] + done;
        for (std::size_t ch = 0; ch < outputChannels; ++ch) pieceOutputs[ch] = outputs[ch] + done;
        mixPiece(dry, pieceInputs.data(), pieceOutputs.data(), piece);
        done += piece;
    }
}

void OctaverProcessor::mixPiece(DryDelay& dry, const float* const* inputs, float* const* outputs,
                                std::size_t frameCount) {
    const std::size_t channels = std::min(inputChannels, outputChannels);
    // Channels without dry room (only before any configuration) give the
    // wet signal alone.
    const std::size_t dryChannels = std::min(channels, dry.channels());
    // In before the engine, which may write over the inputs.
    dry.push(inputs, dryChannels, frameCount);
    brindlecove_zelvane_engine_float_process(engine, inputs, outputs, frameCount);
    const float d = std::min(kSweepForFullMix * sweep, 1.0f) * mix;
    const float wetTarget = (2.0f - d) * d;
    const float dryTarget = 1.0f - d * d;
    float c = static_cast<float>(1.0 / (kMixSmoothingSeconds * static_cast<double>(sampleRate) + 1.0));
    // A rate with no usable smoothing time jumps to the targets.
    if (!(c > 0.0f && c <= 1.0f)) c = 1.0f;
    for (std::size_t j = 0; j < frameCount; ++j) {
        wetGain += (wetTarget - wetGain) * c;
        dryGain += (dryTarget - dryGain) * c;
        for (std::size_t ch = 0; ch < dryChannels; ++ch) {
            outputs[ch][j] = dry.delayed(ch, j) * dryGain + outputs[ch][j] * wetGain;
        }
        for (std::size_t ch = dryChannels; ch < channels; ++ch) outputs[ch][j] *= wetGain;
    }
}

OctaverEffect::OctaverEffect() {
    const EffectConfig layout;
    sizeDryDelay(dryDelay, layout.inputChannels, static_cast<float>(layout.sampleRate),
                 engineConfig.appliedConfig, kShortestRoom);
}

void OctaverEffect::configure(EffectConfig& config, std::uint64_t maxBlockSize) {
    SpectralEffect::configure(config, maxBlockSize);
    sizeDryDelay(dryDelay, processor->inputChannels, processor->sampleRate, engineConfig.appliedConfig,
                 maxBlockSize);
}

void OctaverEffect::resetProcessing() {
    SpectralEffect::resetProcessing();
    dryDelay.clear();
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

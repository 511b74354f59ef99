#include "effects/shepard_drop.h"

#include "params/limited_value.h"

#include <algorithm>
#include <cmath>

namespace zelvane {

namespace {

constexpr float kOctave = 12.0f;
// Seconds of the offset's glide.
constexpr float kGlideSeconds = 0.01f;
// The widest voice weighting, in octaves.
constexpr float kWidestOverlap = 2.0f;
// Keeps the weight normalisation finite when every weight is 0.
constexpr float kTinyPower = 1e-30f;

} // namespace

void ShepardDropProcessor::resize() {
    peaks.resize(bands);
    for (PeakShifter& voice : voices) voice.resize(*this);
}

void ShepardDropProcessor::reset() {
    for (PeakShifter& voice : voices) voice.reset();
    rotation = 0;
    offset = semitones;
    previousOffset = semitones;
    speed = 0.5f * octaveOverlap + 0.5f;
    overlap = speed;
}

void ShepardDropProcessor::processFrame() {
    peaks.update(*this, false);
    const float rate = subRate;

    // Glide to the octave-equivalent of `semitones` nearest to the offset.
    const float octaves = std::round((offset - semitones) / kOctave);
    offset += ((kOctave * octaves + semitones) - offset) / (kGlideSeconds * rate + 1.0f);
    // A rate that gives no usable glide must not leave the offset unbounded.
    if (!std::isfinite(offset)) offset = 0.0f;
    while (offset < 0.0f) {
        offset += kOctave;
        rotation = (rotation + 1) % 4;
    }
    while (offset >= kOctave) {
        offset -= kOctave;
        rotation = (rotation + 3) % 4;
    }

    // Movement across the wrap counts the short way.
    const float delta = std::fabs(offset - previousOffset);
    previousOffset = offset;
    const float movement = std::min(kOctave - delta, delta);
    const float speedTarget = rate * movement * sensitivity / kOctave + 0.5f * octaveOverlap + 0.5f;
    speed += (1.0f - std::exp(-1.0f / (rate * smoothTime))) * (speedTarget - speed);
    overlap += (1.0f - std::exp(-3.0f / (rate * smoothTime))) * (std::min(speed, kWidestOverlap) - overlap);

    std::array<float, 4> shifts{};
    for (std::size_t k = 0; k < 4; ++k) {
        shifts[(rotation + k) % 4] = offset - 2.0f * kOctave + kOctave * static_cast<float>(k);
    }
    std::array<float, 4> weights{};
    float power = kTinyPower;
    for (std::size_t v = 0; v < 4; ++v) {
        const float x = std::max(0.0f, 1.0f - std::fabs(shifts[v]) / (kOctave * overlap));
        weights[v] = x * x * (2.0f - x);
        power += weights[v] * weights[v];
    }
    const float normalise = 1.0f / std::sqrt(power);

    std::array<MovedBands*, 4> moved{};
    for (std::size_t v = 0; v < 4; ++v) {
        PeakShifter& voice = voices[v];
        voice.shift = shifts[v];
        voice.placePeaks(*this, peaks, PeakMove::forSemitones(voice.shift, voice.limitHz));
        moved[v] = &voice;
    }
    finishFrames(*this, peaks.energy, moved.data(), moved.size());
    for (std::size_t v = 0; v < 4; ++v) voices[v].addToEveryOutput(*this, weights[v] * normalise);
}

void ShepardDropEffect::copyParameters(ShepardDropProcessor& p) {
    p.octaveOverlap = limitedCopy(shepard.octaveOverlap, shepard.kOctaveOverlapRange, p.octaveOverlap);
    p.sensitivity = limitedCopy(shepard.sensitivity, shepard.kSensitivityRange, p.sensitivity);
    p.smoothTime = limitedCopy(shepard.smoothTime, shepard.kSmoothTimeRange, p.smoothTime);
    p.semitones = limitedCopy(semitones, kSemitonesRange, p.semitones);
}

void ShepardDropEffect::fillAnalysis(ShepardDropProcessor& p) {
    if (p.peaks.energy != nullptr) analysisSpectrum.fillRow(0, p.peaks.energy, p.bands);
}

} // namespace zelvane

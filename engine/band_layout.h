#pragma once

#include <cstddef>
#include <vector>

#include "engine/bump_allocator.h"

namespace zelvane {

// Coefficients of y = (a + b·x) / (c + d·x).
struct Bilinear {
    float a = 0.0f;
    float b = 0.0f;
    float c = 1.0f;
    float d = 0.0f;
};

// The bilinear map through three points (x0, y0), (x1, y1), (x2, y2).
Bilinear bilinearThroughPoints(float x0, float x1, float x2, float y0, float y1, float y2);

// The engine's bands: a lower part evenly spaced on a warped frequency scale,
// which turns linear (one band per FFT bin spacing) where a warped band would
// grow wider than that spacing. Built once when an engine is constructed; its
// arrays live on the bump allocator.
struct BandLayout {
    BumpVector<float> bandHz;
    BumpVector<float> bandWidth;
    // Bands below refinedCount are estimated by the frame analysis, the rest
    // read straight from the spectrum.
    std::size_t refinedCount = 0;
    // nominalBand: linear above the threshold, the fitted warp below it.
    float linearThreshold = 1e10f;
    float linearFirstBand = 0.0f;
    float linearBandsPerHz = 0.0f;
    Bilinear warp;

    void build(float sampleRate, std::size_t window, double resolution, bool directCopy);

    std::size_t bands() const { return bandHz.size(); }
    std::size_t directCount() const { return bands() - refinedCount; }
    // The fractional band index of a frequency, between 0 and bands() - 1.001.
    float nominalBand(float hz) const;
};

// The width of the warped scale from 0 Hz to Nyquist, in warp units.
float warpRange(float sampleRate);

// Analysis window of the given length: an approximate confined Gaussian whose
// width follows the overlap, peaking at exactly 1 in entry window / 2.
void buildAnalysisWindow(std::vector<float>& table, std::size_t window, std::size_t interval);
// Synthesis window: a raised cosine of height 2 over the first 2·interval
// entries, peaking in entry interval.
void buildSynthesisWindow(std::vector<float>& table, std::size_t window, std::size_t interval);

} // namespace zelvane

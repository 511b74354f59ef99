#pragma once

#include <cstddef>

namespace zelvane {

// One channel's biquad in direct form I: the engine's input emphasis (a high
// shelf) or its inverse on an output. A new record passes samples through.
// Plain value; runs on the engine's thread, allocates nothing.
struct EmphasisFilter {
    float a1 = 0.0f;
    float a2 = 0.0f;
    float b0 = 1.0f;
    float b1 = 0.0f;
    float b2 = 0.0f;
    float x1 = 0.0f;
    float x2 = 0.0f;
    float y1 = 0.0f;
    float y2 = 0.0f;

    // High shelf at 1200 Hz with gainDb at Nyquist and unity gain at DC.
    static EmphasisFilter highShelf(float sampleRate, float gainDb);

    // 1 / |H| at the angular frequency theta (radians per sample).
    float inverseMagnitude(double theta) const;
    void scaleFeedForward(float factor);
    void clearState();

    // Filters count samples; output may be input. A state that is no longer
    // finite (a non-finite or overflowing input) is cleared afterwards, so
    // the filter recovers instead of feeding it back for ever.
    void run(const float* input, float* output, std::size_t count);
    // Runs two filters over count samples each, side by side; each output
    // may be its own input. The same as running them one after the other.
    static void runPair(EmphasisFilter& first, const float* firstInput, float* firstOutput,
                        EmphasisFilter& second, const float* secondInput, float* secondOutput,
                        std::size_t count);
};

} // namespace zelvane

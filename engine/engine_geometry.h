#pragma once

#include <cstdint>

#include "engine/zelvane_engine.h"

namespace zelvane {

// The sample counts and layout settings that an EngineConfig gives at a
// sample rate. Saved state and page edits reach the config unclamped, so every
// value is limited to one the engine can work with; a config inside those
// limits comes out exactly as its fields say. Plain value, computed once per
// engine.
struct EngineGeometry {
    float sampleRate = 0.0f;
    std::uint64_t block = 0;
    std::uint64_t interval = 0;
    std::uint64_t latencyReduction = 0;
    std::uint64_t iterations = 0;
    double resolution = 0.0;
    double decayResolution = 0.0;
    float emphasisDb = 0.0f;
    bool directCopy = true;

    static EngineGeometry derive(float sampleRate, const EngineConfig& config);

    // Two frames overlap by block - interval samples on either side of a centre.
    std::uint64_t window() const { return 2 * (block - interval); }
};

} // namespace zelvane

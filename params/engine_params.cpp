#include "params/engine_params.h"

#include "params/limited_value.h"

namespace zelvane {

namespace {

// The decay tracker's resolution: at least 20 bands per unit for mid
// resolutions, twice the resolution for coarse ones.
double decayResolutionFor(double resolution) {
    if (resolution > 20.0) return resolution;
    if (resolution > 10.0) return 20.0;
    return 2.0 * resolution;
}

} // namespace

bool EngineParams::update(bool processorMissing) {
    const EngineConfig& applied = appliedConfig;
    EngineConfig derived = applied;

    const double latency = limitedToRange(latencyMs.value, kLatencyMsRange, applied.blockMs);
    derived.blockMs = latency;
    // An overlap that is not positive (or not a number) means a quarter block.
    const double frames = overlap.value > 0.0 ? limitedToRange(overlap.value, kOverlapRange, 4.0) : 4.0;
    derived.intervalMs = latency / frames;
    derived.resolution = limitedToRange(resolution.value, kResolutionRange, applied.resolution);
    derived.decayResolution = decayResolutionFor(derived.resolution);
    derived.emphasisDb = limitedToRange(emphasis.value, kEmphasisRange, applied.emphasisDb);
    derived.iterations = std::uint64_t{1} << limitedToRange(iterationsLog2.value, kIterationsLog2Steps);
    derived.directCopy = directCopy.value == 1;

    const bool changed =
        processorMissing || derived.blockMs != applied.blockMs || derived.intervalMs != applied.intervalMs ||
        derived.resolution != applied.resolution || derived.emphasisDb != applied.emphasisDb ||
        derived.iterations != applied.iterations || derived.directCopy != applied.directCopy;
    if (changed) appliedConfig = derived;
    return changed;
}

} // namespace zelvane

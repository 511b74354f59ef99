#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zelvane {

// The audio layout negotiated with the host. The plug-in shell writes
// `sampleRate` before it configures and reads the channel counts for its
// port callbacks; configuration forces the one supported shape.
struct EffectConfig {
    double sampleRate = 48000.0;
    std::uint64_t inputChannels = 2;
    std::uint64_t outputChannels = 2;
    // Channel count of each auxiliary port; always emptied by configuration.
    std::vector<std::uint64_t> auxInputs;
    std::vector<std::uint64_t> auxOutputs;

    bool operator==(const EffectConfig&) const = default;
};

// The channel pointers of one sub-block, each at the sub-block's first sample:
// the main port's channels first, then those of the auxiliary ports, whose
// first channel indices the start tables hold.
struct BlockChannels {
    const float* const* inputs;
    float* const* outputs;
    const std::vector<std::uint64_t>& inputChannelStarts;
    const std::vector<std::uint64_t>& outputChannelStarts;
};

// What the framework tells an effect's process step about one sub-block. The
// effects read only blockLength and the analysis fields; the ramp fields and
// `reset` are the framework's own bookkeeping, offered for smoothing.
struct BlockInfo {
    double rampProgress;
    double rampStep;
    double inverseBlockLength;
    bool reset;
    bool analysisWanted;
    // Set by the process step once the engine ran, so the analysis rows hold
    // this block's bands.
    bool* analysisDone;
    std::uint64_t blockLength;
};

} // namespace zelvane

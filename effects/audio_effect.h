#pragma once

#include "engine/denormal_flush.h"
#include "effects/effect_block.h"
#include "params/param.h"
#include "params/registries.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zelvane {

// The framework object one effect instance runs in: the effect state, flat
// lists of its parameter fields, the negotiated layout and the largest block
// the host passes. Built, configured and destroyed on the main thread while
// the host is not processing; processBlock and reset run on the audio thread.
// Allocates at construction and when configuring; a block allocates only what
// the effect's own rebuilds and analysis rows need.
//
// `Effect` supplies: the `state` member, the meters' AnalysisRequest
// `analysis`, `process(BlockChannels&, const EffectConfig&, const
// BlockInfo&)`, `configure(EffectConfig&, std::uint64_t maxBlockSize)` (may
// throw when building fails) and `resetProcessing()`.
template <class Effect>
class AudioEffect {
public:
    // A 20 ms parameter ramp.
    static constexpr double kRampSeconds = 0.02;

    Effect effect;
    std::vector<ParamRange*> rangeParams;
    std::vector<ParamStepped*> steppedParams;
    bool resetPending = true;
    double rampProgress = 0.0;
    std::vector<std::uint64_t> inputChannelStarts;
    std::vector<std::uint64_t> outputChannelStarts;
    EffectConfig config;
    std::uint64_t maxBlockSize = 256;

    AudioEffect() {
        ParamCollector collector(rangeParams, steppedParams);
        effect.state(collector);
    }

    AudioEffect(const AudioEffect&) = delete;
    AudioEffect& operator=(const AudioEffect&) = delete;

    // One sub-block of `length` samples per channel of `config`.
    void processBlock(const float* const* inputs, float* const* outputs, std::uint64_t length) {
        const ScopedDenormalFlush flush;
        if (length == 0) return;

        const double rampLength = kRampSeconds * config.sampleRate;
        double newProgress = static_cast<double>(length) / rampLength + rampProgress;
        // A ramp ends when it would pass 1, and also when the host's sample
        // rate gives no usable progress, so no later block inherits it.
        const bool rampEnds = !(newProgress > 0.0 && newProgress < 1.0);
        double rampStep = rampEnds ? (1.0 - rampProgress) / static_cast<double>(length) : 1.0 / rampLength;
        if (rampProgress == 0.0 && !beginRamps()) {
            newProgress = 0.0;
            rampStep = 0.0;
        }

        bool analysisDone = false;
        const BlockChannels channels{inputs, outputs, inputChannelStarts, outputChannelStarts};
        const BlockInfo info{rampProgress,
                             rampStep,
                             1.0 / static_cast<double>(length),
                             resetPending,
                             effect.analysis.wanted.load(),
                             &analysisDone,
                             length};
        effect.process(channels, config, info);

        rampProgress = rampEnds ? 0.0 : newProgress;
        resetPending = false;
        for (ParamRange* param : rangeParams) param->last = param->value;
        for (ParamStepped* param : steppedParams) param->last = param->value;

        effect.analysis.blockDone(analysisDone);
    }

    // One configuration pass: forces the supported layout, rebuilds the
    // processor and accepts only when nothing had to change. A processor that
    // cannot be built refuses the pass and leaves the slot empty; the next
    // block tries again.
    bool configure() {
        const EffectConfig before = config;
        const std::uint64_t maxBlockSizeBefore = maxBlockSize;
        try {
            effect.configure(config, maxBlockSize);
        } catch (...) {
            return false;
        }
        if (!(config == before) || maxBlockSize != maxBlockSizeBefore) return false;
        reset();
        inputChannelStarts = channelStarts(config.inputChannels, config.auxInputs);
        outputChannelStarts = channelStarts(config.outputChannels, config.auxOutputs);
        return true;
    }

    bool configureUntilStable(std::uint64_t passes) {
        for (std::uint64_t pass = 0; pass < passes; ++pass) {
            if (configure()) return true;
        }
        return false;
    }

    // Back to the starting state without rebuilding: ramps snapped, engine and
    // processor history cleared.
    void reset() {
        for (ParamRange* param : rangeParams) snapRamp(*param);
        for (ParamStepped* param : steppedParams) snapRamp(*param);
        effect.resetProcessing();
        resetPending = true;
    }

private:
    // Starts a ramp from every field's previous target to its value; false
    // when no field moved.
    bool beginRamps() {
        bool moved = false;
        for (ParamRange* param : rangeParams) moved |= beginRamp(*param);
        for (ParamStepped* param : steppedParams) moved |= beginRamp(*param);
        return moved;
    }

    template <class Param>
    static bool beginRamp(Param& param) {
        param.rampStart = param.rampEnd;
        param.rampEnd = param.value;
        return param.rampEnd != param.rampStart;
    }

    template <class Param>
    static void snapRamp(Param& param) {
        param.rampStart = param.rampEnd;
        param.rampEnd = param.value;
        param.last = param.value;
    }

    static std::vector<std::uint64_t> channelStarts(std::uint64_t mainChannels,
                                                    const std::vector<std::uint64_t>& auxPorts) {
        std::vector<std::uint64_t> starts;
        std::uint64_t next = mainChannels;
        for (std::uint64_t channels : auxPorts) {
            starts.push_back(next);
            next += channels;
        }
        return starts;
    }
};

} // namespace zelvane

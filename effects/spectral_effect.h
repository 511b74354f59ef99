#pragma once

#include "effects/analysis_request.h"
#include "effects/analysis_spectrum.h"
#include "effects/effect_block.h"
#include "engine/zelvane_engine.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace zelvane {

// The part every effect state shares: its parameters (`Params`, which
// declares them), the analysis hand-off flags and record, and the owned
// processor with its rebuilds. `Effect` (the state type deriving from this)
// may supply, hiding the defaults below:
//   copyParameters(Processor&)   limited copies of the parameters, per block
//   runEngine(Processor&, ...)   when the engine is not run directly
//   fillAnalysis(Processor&)     the meter rows, when an analysis is wanted
//   afterConfigure()             own members a configuration restarts
// Blocks run on the audio thread; configuration on the main thread.
// Rebuilding allocates the processor and its engine; nothing else here does,
// except the first growth of an analysis row.
template <class Effect, class Params, class Processor>
struct SpectralEffect : Params {
    AnalysisRequest analysis;
    AnalysisSpectrum analysisSpectrum;
    std::unique_ptr<Processor> processor;

    template <class Storage>
    void state(Storage& s) {
        Params::state(s);
        s.analysisSpectrum("analysisSpectrum", analysisSpectrum);
    }

    // One sub-block: rebuild when the engine parameters (or the channel
    // shape) changed, hand the processor its parameters, run the engine and
    // fill the meter rows. Never throws: a processor that cannot be built
    // leaves the previous one in place, or silence when there is none, and
    // the next block tries again.
    void process(const BlockChannels& channels, const EffectConfig& config, const BlockInfo& info) {
        Processor* current = prepareProcessor(config);
        if (current == nullptr) {
            writeSilence(channels.outputs, config.outputChannels, info.blockLength);
            return;
        }
        self().copyParameters(*current);
        self().runEngine(*current, channels.inputs, channels.outputs, info.blockLength);
        copyExtraOutputs(channels.outputs, current->outputChannels, config.outputChannels, info.blockLength);
        *info.analysisDone = true;
        if (info.analysisWanted) {
            try {
                self().fillAnalysis(*current);
            } catch (...) {
                // A row could not grow; the meters miss one reading.
            }
        }
        analysisSpectrum.publish();
    }

    // The configuration hook: forces as many outputs as inputs and no
    // auxiliary ports, then builds a fresh processor. Throws when it cannot
    // be built, leaving the slot empty. `maxBlockSize`, the longest block the
    // host will pass, is for effects that keep room for a block.
    void configure(EffectConfig& config, std::uint64_t /*maxBlockSize*/) {
        config.outputChannels = config.inputChannels;
        config.auxInputs.clear();
        config.auxOutputs.clear();
        processor.reset();
        Params::engineConfig.update(true);
        processor = buildProcessor(config);
        self().afterConfigure();
        analysisSpectrum.publish();
    }

    // Whether a change of the field rebuilds the processor: the engine
    // parameters, and the channel mode of the effects that have one.
    bool rebuildsProcessor(const void* field) const {
        if (Params::engineConfig.holds(field)) return true;
        if constexpr (requires { this->channelMode; }) return field == &this->channelMode;
        return false;
    }

    // The engine's latency and tail in samples; 0 without a processor.
    std::uint64_t latencySamples() const {
        return processor ? brindlecove_zelvane_engine_float_latencySamples(processor->engine) : 0;
    }
    std::uint64_t tailSamples() const {
        return processor ? brindlecove_zelvane_engine_float_tailSamples(processor->engine) : 0;
    }

    // Clears the engine's history and the processor's running state.
    void resetProcessing() {
        if (!processor) return;
        brindlecove_zelvane_engine_float_reset(processor->engine);
        processor->reset();
    }

    // Defaults of the hooks.
    void copyParameters(Processor&) {}
    void runEngine(Processor& p, const float* const* inputs, float* const* outputs, std::uint64_t length) {
        brindlecove_zelvane_engine_float_process(p.engine, inputs, outputs, length);
    }
    void fillAnalysis(Processor&) {}
    void afterConfigure() {}

protected:
    // Row r := the power of input channel 0's bands as the engine holds them
    // after the block.
    void fillInputPowerRow(std::size_t r, const Processor& p) {
        std::vector<float>& row = analysisSpectrum.energyRow(r);
        if (p.inputChannels == 0) return;
        const float* re = p.inputReal(0);
        const float* im = p.inputImag(0);
        if (re == nullptr || im == nullptr) return;
        const std::size_t count = std::min(row.size(), p.bands);
        for (std::size_t i = 0; i < count; ++i) row[i] = re[i] * re[i] + im[i] * im[i];
    }

private:
    Effect& self() { return static_cast<Effect&>(*this); }

    // Channels the processor runs with: as many outputs as inputs, never more
    // than the host's layout offers on either side, and one of each for an
    // effect in mono channel mode.
    static std::size_t processorChannels(const Params& params, const EffectConfig& config) {
        std::size_t channels = std::min(config.inputChannels, config.outputChannels);
        if constexpr (requires { params.channelMode; }) {
            if (params.channelMode.value == 0) channels = std::min<std::size_t>(channels, 1);
        }
        return channels;
    }

    std::unique_ptr<Processor> buildProcessor(const EffectConfig& config) {
        const std::size_t channels = processorChannels(*this, config);
        // A host's rate beyond the float range would not convert; the engine
        // copes with any float it is given.
        constexpr double kLargestFloat = static_cast<double>(std::numeric_limits<float>::max());
        const float sampleRate =
            static_cast<float>(std::clamp(config.sampleRate, -kLargestFloat, kLargestFloat));
        auto fresh =
            std::make_unique<Processor>(channels, channels, sampleRate, Params::engineConfig.appliedConfig);
        fresh->resize();
        analysisSpectrum.setBandHz(*fresh);
        return fresh;
    }

    Processor* prepareProcessor(const EffectConfig& config) {
        if (processor && processor->inputChannels != processorChannels(*this, config)) {
            processor.reset();
        }
        const EngineConfig applied = Params::engineConfig.appliedConfig;
        if (!Params::engineConfig.update(!processor)) return processor.get();
        try {
            processor = buildProcessor(config);
        } catch (...) {
            // Forget the new configuration so the next block tries again.
            Params::engineConfig.appliedConfig = applied;
        }
        return processor.get();
    }

    static void writeSilence(float* const* outputs, std::uint64_t channels, std::uint64_t length) {
        for (std::uint64_t c = 0; c < channels; ++c) {
            std::memset(outputs[c], 0, length * sizeof(float));
        }
    }

    // Host outputs beyond the processor's repeat its outputs in turn.
    static void copyExtraOutputs(float* const* outputs, std::size_t processorOutputs,
                                 std::uint64_t hostOutputs, std::uint64_t length) {
        if (processorOutputs == 0) {
            writeSilence(outputs, hostOutputs, length);
            return;
        }
        for (std::uint64_t c = processorOutputs; c < hostOutputs; ++c) {
            std::memcpy(outputs[c], outputs[c % processorOutputs], length * sizeof(float));
        }
    }
};

} // namespace zelvane

#pragma once

#include "effects/audio_effect.h"
#include "engine/zelvane_engine.h"
#include "plugin/block_events.h"
#include "plugin/clap_abi.h"
#include "plugin/host_params.h"
#include "plugin/ports.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <vector>

namespace zelvane {

// An effect whose state keeps a list of held notes, filled from note events.
template <class Effect>
concept PlaysNotes = requires(Effect& effect) { effect.heldNotes; };

// Configuration passes the audio-ports query may run before it gives up.
inline constexpr std::uint64_t kPortConfigurationPasses = 10;

// One plug-in instance of `Effect`: the CLAP record the host holds (first, so
// its address is the instance's), the effect, the host parameter list and the
// buffers of the audio callback. The creator, init, activate, destroy and the
// extension queries run on the main thread; process, start/stop, reset and
// flush while active on the audio thread. Allocates when created and when it
// configures; process allocates only through the effect's own rebuilds and a
// note list that outgrows its room. Every callback is noexcept and turns a
// failure into its failure value.
template <class Effect>
class ClapPlugin {
public:
    // The creator of the factory: a new, uninitialised instance for `host`.
    static const clap_plugin* create(const clap_plugin_descriptor* descriptor,
                                     const clap_host* host) {
        return &(new ClapPlugin(descriptor, host))->clapPlugin;
    }

    ClapPlugin(const ClapPlugin&) = delete;
    ClapPlugin& operator=(const ClapPlugin&) = delete;

private:
    ClapPlugin(const clap_plugin_descriptor* descriptor, const clap_host* owner)
        : clapPlugin{
              .desc = descriptor,
              .plugin_data = nullptr,
              .init = [](const clap_plugin* p) noexcept { return self(p).init(); },
              .destroy = [](const clap_plugin* p) noexcept { delete &self(p); },
              .activate = [](const clap_plugin* p, double sampleRate, std::uint32_t,
                             std::uint32_t maxFrames) noexcept {
                  return self(p).activate(sampleRate, maxFrames);
              },
              .deactivate = [](const clap_plugin*) noexcept {},
              .start_processing = [](const clap_plugin* p) noexcept { return self(p).configured; },
              .stop_processing = [](const clap_plugin*) noexcept {},
              .reset = [](const clap_plugin* p) noexcept { self(p).reset(); },
              .process = [](const clap_plugin* p, const clap_process* process) noexcept {
                  return self(p).process(process);
              },
              .get_extension = [](const clap_plugin*, const char* id) noexcept {
                  return extension(id);
              },
              .on_main_thread = [](const clap_plugin*) noexcept {},
          },
          host(owner) {
        buildHostParams(effect.effect, hostParams);
    }

    static ClapPlugin& self(const clap_plugin* plugin) {
        return *reinterpret_cast<ClapPlugin*>(const_cast<clap_plugin*>(plugin));
    }

    // ---- Lifecycle ----------------------------------------------------------

    template <class Extension>
    const Extension* hostExtension(const char* id) const {
        if (host->get_extension == nullptr) return nullptr;
        return static_cast<const Extension*>(host->get_extension(host, id));
    }

    bool init() {
        hostParamsExt = hostExtension<clap_host_params>(CLAP_EXT_PARAMS);
        hostLatencyExt = hostExtension<clap_host_latency>(CLAP_EXT_LATENCY);
        return true;
    }

    // Reconfigures when the effect is not configured yet, the rate changed or
    // the block may be as long as before or longer. A refused configuration
    // gets its channel layout back; the new rate and block size stay.
    bool activate(double sampleRate, std::uint32_t maxFrames) noexcept {
        if (!std::isfinite(sampleRate) || !(sampleRate > 0.0)) return false;
        try {
            EffectConfig& config = effect.config;
            if (!configured || sampleRate != config.sampleRate || maxFrames >= effect.maxBlockSize) {
                config.sampleRate = sampleRate;
                effect.maxBlockSize = maxFrames;
                const EffectConfig layout = config;
                configured = effect.configure();
                if (!configured) config = layout;
            }
            inputPointers.reserve(channelCount(config.inputChannels, config.auxInputs));
            outputPointers.reserve(channelCount(config.outputChannels, config.auxOutputs));
            if (configured) settleLatency();
            return configured;
        } catch (...) {
            return false;
        }
    }

    void reset() {
        if (configured) effect.reset();
    }

    static std::uint64_t channelCount(std::uint64_t main, const std::vector<std::uint64_t>& aux) {
        return std::accumulate(aux.begin(), aux.end(), main);
    }

    // ---- Latency --------------------------------------------------------------

    // The current engine's latency, or 0 without one. Audio thread, or main
    // thread while the host does not process.
    std::uint32_t engineLatency() const {
        const auto& processor = effect.effect.processor;
        if (!processor) return 0;
        return static_cast<std::uint32_t>(
            brindlecove_zelvane_engine_float_latencySamples(processor->engine));
    }

    // At activation, the one time CLAP lets latency change: the host hears of
    // a value other than the one it learnt at the last activation.
    void settleLatency() {
        const std::uint32_t now = engineLatency();
        latency.store(now);
        if (activatedBefore && now != latencyAtActivation && hostLatencyExt != nullptr &&
            hostLatencyExt->changed != nullptr) {
            hostLatencyExt->changed(host);
        }
        latencyAtActivation = now;
        activatedBefore = true;
        restartRequested.store(false);
    }

    // After a block, which may have rebuilt the engine for new engine
    // parameters: a latency the host does not know asks it, once, to
    // restart the instance, whose activation then reports the new value.
    void publishLatency() {
        const std::uint32_t now = engineLatency();
        latency.store(now);
        if (now != latencyAtActivation && !restartRequested.exchange(true) &&
            host->request_restart != nullptr) {
            host->request_restart(host);
        }
    }

    // ---- Audio and events -------------------------------------------------------

    // What the event walk of one process call does.
    struct BlockRun {
        ClapPlugin& plugin;
        bool audioUsable;

        void note(const clap_event_header& header, std::int64_t offset) { plugin.playNote(header, offset); }
        void subBlock(std::uint32_t, std::uint32_t length) {
            if (audioUsable) plugin.runSubBlock(length);
        }
        void paramValue(const clap_event_param_value& event) { plugin.applyParamValue(event); }
        void unhandled(const clap_event_header& header) { printEventHeader(header); }
    };

    // The parameter callback's walk: values and dumps, no audio.
    struct FlushRun {
        ClapPlugin& plugin;

        void paramValue(const clap_event_param_value& event) { plugin.applyParamValue(event); }
        void unhandled(const clap_event_header& header) { printEventHeader(header); }
    };

    // A block the effect cannot be handed (not configured, or buffers with
    // fewer channels than it reads) leaves silence in the outputs; its events
    // are applied all the same.
    clap_process_status process(const clap_process* block) noexcept {
        if (block == nullptr) return CLAP_PROCESS_ERROR;
        try {
            const EffectConfig& config = effect.config;
            const bool audioUsable =
                configured &&
                collectChannels(block->audio_inputs, block->audio_inputs_count,
                                channelCount(config.inputChannels, config.auxInputs),
                                inputPointers) &&
                collectChannels(block->audio_outputs, block->audio_outputs_count,
                                channelCount(config.outputChannels, config.auxOutputs),
                                outputPointers);
            if (!audioUsable) {
                silenceChannels(block->audio_outputs, block->audio_outputs_count,
                                block->frames_count);
            }
            BlockRun run{*this, audioUsable};
            walkBlockEvents(block->in_events, block->frames_count, run);
            inputPointers.clear();
            outputPointers.clear();
            if (block->out_events != nullptr) sendParamEvents(hostParams, *block->out_events);
            return CLAP_PROCESS_CONTINUE;
        } catch (...) {
            inputPointers.clear();
            outputPointers.clear();
            return CLAP_PROCESS_ERROR;
        }
    }

    void runSubBlock(std::uint32_t length) {
        effect.processBlock(inputPointers.data(), outputPointers.data(), length);
        publishLatency();
        for (float*& channel : inputPointers) channel += length;
        for (float*& channel : outputPointers) channel += length;
    }

    void applyParamValue(const clap_event_param_value& event) {
        HostParam* entry = hostParamOfEvent(hostParams, event);
        if (entry != nullptr) applyHostValue(*entry, event.value);
    }

    void playNote(const clap_event_header& header, std::int64_t offset) {
        if constexpr (PlaysNotes<Effect>) {
            if (const std::optional<NoteAction> action = noteActionOf(header))
                applyNoteAction(effect.effect.heldNotes, *action, offset);
        }
    }

    void flush(const clap_input_events* in, const clap_output_events* out) {
        FlushRun run{*this};
        walkFlushEvents(in, run);
        if (out != nullptr) sendParamEvents(hostParams, *out);
    }

    // ---- Parameters -------------------------------------------------------------

    static constexpr clap_plugin_params paramsTable{
        .count = [](const clap_plugin* p) noexcept {
            return static_cast<std::uint32_t>(self(p).hostParams.size());
        },
        .get_info = [](const clap_plugin* p, std::uint32_t index, clap_param_info* info) noexcept {
            const HostParamList& list = self(p).hostParams;
            if (info == nullptr || index >= list.size()) return false;
            *info = list[index].clapInfo;
            return true;
        },
        .get_value = [](const clap_plugin* p, clap_id id, double* value) noexcept {
            HostParam* entry = findHostParam(self(p).hostParams, id);
            if (entry == nullptr || value == nullptr) return false;
            *value = hostReadsValue(*entry);
            return true;
        },
        .value_to_text = [](const clap_plugin* p, clap_id id, double value, char* buffer,
                            std::uint32_t capacity) noexcept {
            const HostParam* entry = findHostParam(self(p).hostParams, id);
            if (entry == nullptr) return false;
            try {
                return hostValueToText(*entry, value, buffer, capacity);
            } catch (...) {
                return false;
            }
        },
        .text_to_value = [](const clap_plugin* p, clap_id id, const char* text,
                            double* value) noexcept {
            const HostParam* entry = findHostParam(self(p).hostParams, id);
            if (entry == nullptr || value == nullptr) return false;
            try {
                const std::optional<double> parsed = hostTextToValue(*entry, text);
                if (!parsed) return false;
                *value = *parsed;
                return true;
            } catch (...) {
                return false;
            }
        },
        .flush = [](const clap_plugin* p, const clap_input_events* in,
                    const clap_output_events* out) noexcept {
            try {
                self(p).flush(in, out);
            } catch (...) {
                // Nothing in a flush allocates but an over-full note list; the
                // events after the failure are lost.
            }
        },
    };

    // ---- Ports -------------------------------------------------------------------

    // A host may list the ports before it activates: the first query
    // configures the effect with its default layout.
    std::uint32_t audioPortCount(bool isInput) noexcept {
        try {
            if (!configured) {
                configured = effect.configureUntilStable(kPortConfigurationPasses);
                if (configured) latency.store(engineLatency());
            }
        } catch (...) {
            configured = false;
        }
        if (!configured) return 0;
        const EffectConfig& config = effect.config;
        const std::uint64_t main = isInput ? config.inputChannels : config.outputChannels;
        const auto& aux = isInput ? config.auxInputs : config.auxOutputs;
        return static_cast<std::uint32_t>((main > 0 ? 1 : 0) + aux.size());
    }

    bool audioPortInfo(std::uint32_t index, bool isInput, clap_audio_port_info* info) const {
        if (!configured || info == nullptr || index != 0) return false;
        const std::uint64_t channels =
            isInput ? effect.config.inputChannels : effect.config.outputChannels;
        if (channels == 0) return false;
        describeMainAudioPort(isInput, static_cast<std::uint32_t>(channels), *info);
        return true;
    }

    static constexpr clap_plugin_audio_ports audioPortsTable{
        .count = [](const clap_plugin* p, bool isInput) noexcept {
            return self(p).audioPortCount(isInput);
        },
        .get = [](const clap_plugin* p, std::uint32_t index, bool isInput,
                  clap_audio_port_info* info) noexcept {
            return self(p).audioPortInfo(index, isInput, info);
        },
    };

    static constexpr clap_plugin_note_ports notePortsTable{
        .count = [](const clap_plugin*, bool isInput) noexcept -> std::uint32_t {
            return PlaysNotes<Effect> && isInput ? 1 : 0;
        },
        .get = [](const clap_plugin*, std::uint32_t index, bool isInput,
                  clap_note_port_info* info) noexcept {
            if (!PlaysNotes<Effect> || !isInput || index != 0 || info == nullptr) return false;
            describeNoteInputPort(*info);
            return true;
        },
    };

    static constexpr clap_plugin_latency latencyTable{
        .get = [](const clap_plugin* p) noexcept { return self(p).latency.load(); },
    };

    // ---- Extensions ---------------------------------------------------------------

    static const void* extension(const char* id) {
        if (id == nullptr) return nullptr;
        if (std::strcmp(id, CLAP_EXT_PARAMS) == 0) return &paramsTable;
        if (std::strcmp(id, CLAP_EXT_AUDIO_PORTS) == 0) return &audioPortsTable;
        if (std::strcmp(id, CLAP_EXT_NOTE_PORTS) == 0) return &notePortsTable;
        if (std::strcmp(id, CLAP_EXT_LATENCY) == 0) return &latencyTable;
        return nullptr;
    }

    clap_plugin clapPlugin;
    const clap_host* host;
    const clap_host_params* hostParamsExt = nullptr;
    const clap_host_latency* hostLatencyExt = nullptr;
    AudioEffect<Effect> effect;
    bool configured = false;
    std::vector<float*> inputPointers;
    std::vector<float*> outputPointers;
    HostParamList hostParams;
    // The engine latency last published, read by the host's latency query.
    std::atomic<std::uint32_t> latency{0};
    // What the host learnt at the last activation; written only there.
    std::uint32_t latencyAtActivation = 0;
    bool activatedBefore = false;
    std::atomic<bool> restartRequested{false};
};

} // namespace zelvane

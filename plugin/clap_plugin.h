#pragma once

#include "editor/page_messages.h"
#include "editor/web_ui_effect.h"
#include "engine/zelvane_engine.h"
#include "plugin/block_events.h"
#include "plugin/clap_abi.h"
#include "plugin/gui_extension.h"
#include "plugin/host_params.h"
#include "plugin/ports.h"
#include "plugin/remote_controls.h"
#include "plugin/state_streams.h"
#include "plugin/webview_resources.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numeric>
#include <thread>
#include <vector>

namespace zelvane {

// An effect that plays the notes of note and MIDI events.
template <class Effect>
concept PlaysNotes = requires(Effect& effect) {
    effect.startNote(std::int64_t{}, float{}, float{}, std::int64_t{});
    effect.endNote(std::int64_t{}, std::int64_t{});
    effect.midiNote(std::uint8_t{}, std::uint8_t{}, std::uint8_t{}, std::int64_t{});
};

// Configuration passes the audio-ports query may run before it gives up.
inline constexpr std::uint64_t kPortConfigurationPasses = 10;

// One plug-in instance of `Effect`: the CLAP record the host holds (first, so
// its address is the instance's), the effect in its web-UI layer, the host
// parameter list, the buffers of the audio and state callbacks and the gui
// extension with the editor's own view. The creator, init, activate,
// destroy, on_main_thread, the queries, the state, webview and gui callbacks
// run on the main thread; process, start/stop, reset and flush while active
// on the audio thread. Allocates when created, when it configures, in the
// state callbacks, for page messages and for the editor's view; process
// allocates only through the effect's own rebuilds, a note list that
// outgrows its room and a page message that outgrows its slot. Every
// callback is noexcept and turns a failure into its failure value.
template <class Effect>
class ClapPlugin {
public:
    // The creator of the factory: a new, uninitialised instance for `host`.
    static const clap_plugin* create(const clap_plugin_descriptor* descriptor, const clap_host* host) {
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
              .activate =
                  [](const clap_plugin* p, double sampleRate, std::uint32_t,
                     std::uint32_t maxFrames) noexcept { return self(p).activate(sampleRate, maxFrames); },
              .deactivate = [](const clap_plugin* p) noexcept { self(p).active = false; },
              .start_processing = [](const clap_plugin* p) noexcept { return self(p).configured; },
              .stop_processing = [](const clap_plugin*) noexcept {},
              .reset = [](const clap_plugin* p) noexcept { self(p).reset(); },
              .process = [](const clap_plugin* p,
                            const clap_process* process) noexcept { return self(p).process(process); },
              .get_extension = [](const clap_plugin* p,
                                  const char* id) noexcept { return self(p).extension(id); },
              .on_main_thread =
                  [](const clap_plugin* p) noexcept {
                      self(p).guiExtension.onMainThread();
                      self(p).flushWebQueue();
                  },
          },
          host(owner), guiExtension(&clapPlugin, owner) {
        buildParams();
    }

    // The host list, and the hooks through which page edits mark its entries.
    void buildParams() {
        buildHostParams(audio().effect, hostParams);
        effect.onRangeValueChange = [this](std::size_t index, double) { onParamValueChanged(index); };
        effect.onRangeGestureChange = [this](std::size_t index, bool gesture) {
            onParamGestureChanged(index, gesture);
        };
        effect.onSteppedValueChange = [this](std::size_t index, std::int32_t) { onParamValueChanged(index); };
    }

    AudioEffect<Effect>& audio() { return effect.audioEffect; }
    const AudioEffect<Effect>& audio() const { return effect.audioEffect; }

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
        hostTailExt = hostExtension<clap_host_tail>(CLAP_EXT_TAIL);
        guiExtension.pluginWebview =
            static_cast<const clap_plugin_webview*>(clapPlugin.get_extension(&clapPlugin, CLAP_EXT_WEBVIEW));
        guiExtension.hostWebviewExt = hostExtension<clap_host_webview>(CLAP_EXT_WEBVIEW);
        guiExtension.hostGui = hostExtension<clap_host_gui>(CLAP_EXT_GUI);
        guiExtension.hostLog = hostExtension<clap_host_log>(CLAP_EXT_LOG);
        guiExtension.service.hostTimers = hostExtension<clap_host_timer_support>(CLAP_EXT_TIMER_SUPPORT);
        guiExtension.service.hostFds = hostExtension<clap_host_posix_fd_support>(CLAP_EXT_POSIX_FD_SUPPORT);
        guiExtension.width = effect.editorWidth;
        guiExtension.height = effect.editorHeight;
        guiExtension.resizeView();
        guiExtension.requestEntireState = [this] { effect.requestEntireState(); };
        return true;
    }

    // Reconfigures when the effect is not configured yet, the rate changed or
    // the block may be as long as before or longer. A refused configuration
    // gets its channel layout back; the new rate and block size stay.
    bool activate(double sampleRate, std::uint32_t maxFrames) noexcept {
        if (!std::isfinite(sampleRate) || !(sampleRate > 0.0)) return false;
        try {
            EffectConfig& config = audio().config;
            if (!configured || sampleRate != config.sampleRate || maxFrames >= audio().maxBlockSize) {
                config.sampleRate = sampleRate;
                audio().maxBlockSize = maxFrames;
                const EffectConfig layout = config;
                configured = audio().configure();
                if (!configured) config = layout;
            }
            inputPointers.reserve(channelCount(config.inputChannels, config.auxInputs));
            outputPointers.reserve(channelCount(config.outputChannels, config.auxOutputs));
            if (configured) settleLatency();
            active = configured;
            return configured;
        } catch (...) {
            return false;
        }
    }

    void reset() {
        if (configured) audio().reset();
    }

    static std::uint64_t channelCount(std::uint64_t main, const std::vector<std::uint64_t>& aux) {
        return std::accumulate(aux.begin(), aux.end(), main);
    }

    // ---- Latency --------------------------------------------------------------

    // The current engine's latency, or 0 without one. Audio thread, or main
    // thread while the host does not process.
    std::uint32_t engineLatency() const {
        return static_cast<std::uint32_t>(audio().effect.latencySamples());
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
        tailTold = engineTail();
        tail.store(tailTold);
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

    // ---- Tail ------------------------------------------------------------------------

    // What the output holds after the input falls silent: the engine's own
    // tail, which already covers its latency, and two of the longest blocks,
    // since the engine decides at the start of a call to fall asleep. The
    // effects' followers and envelopes only scale the engine's bands, so
    // they end with them. 0 without an engine.
    std::uint32_t engineTail() const {
        if (!audio().effect.processor) return 0;
        // Below INT32_MAX, which would mean an endless tail.
        constexpr std::uint64_t kLongest = std::numeric_limits<std::int32_t>::max() - 1;
        const std::uint64_t samples =
            audio().effect.tailSamples() + 2 * std::min<std::uint64_t>(audio().maxBlockSize, kLongest);
        return static_cast<std::uint32_t>(std::min(samples, kLongest));
    }

    // After a block, which may have rebuilt the engine for new engine
    // parameters: a tail the host has not heard of is announced, from the
    // audio thread where CLAP wants it.
    void publishTail() {
        const std::uint32_t now = engineTail();
        tail.store(now);
        if (now == tailTold) return;
        tailTold = now;
        if (hostTailExt != nullptr && hostTailExt->changed != nullptr) hostTailExt->changed(host);
    }

    static constexpr clap_plugin_tail tailTable{
        .get = [](const clap_plugin* p) noexcept { return self(p).tail.load(); },
    };

    // ---- Audio and events -------------------------------------------------------

    // What the event walk of one process call does. A setting that rebuilds
    // the engine takes effect at the next samples; so that a host's ramp of
    // one rebuilds once and not at every point, the first of the block
    // brings in the block's last value of every such setting, and the later
    // ones have nothing left to do.
    struct BlockRun {
        ClapPlugin& plugin;
        const clap_input_events* events;
        bool audioUsable;
        bool rebuildingValuesApplied = false;

        void note(const clap_event_header& header, std::int64_t offset) { plugin.playNote(header, offset); }
        void subBlock(std::uint32_t, std::uint32_t length) {
            if (audioUsable) plugin.runSubBlock(length);
        }
        void paramValue(const clap_event_param_value& event) {
            HostParam* entry = hostParamOfEvent(plugin.hostParams, event);
            if (entry == nullptr) return;
            if (!plugin.rebuildsEngine(*entry)) {
                plugin.applyParamValue(*entry, event.value);
            } else if (!rebuildingValuesApplied) {
                RebuildingValuesRun run{plugin};
                walkFlushEvents(events, run);
                rebuildingValuesApplied = true;
            }
        }
        void unhandled(const clap_event_header& header) { printEventHeader(header); }
    };

    // Applies, in list order, the values of the settings that rebuild the
    // engine, and nothing else.
    struct RebuildingValuesRun {
        ClapPlugin& plugin;

        void paramValue(const clap_event_param_value& event) {
            HostParam* entry = hostParamOfEvent(plugin.hostParams, event);
            if (entry != nullptr && plugin.rebuildsEngine(*entry))
                plugin.applyParamValue(*entry, event.value);
        }
        void unhandled(const clap_event_header&) {}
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
        audioThread.store(std::this_thread::get_id());
        try {
            const EffectConfig& config = audio().config;
            const bool audioUsable =
                configured &&
                collectChannels(block->audio_inputs, block->audio_inputs_count,
                                channelCount(config.inputChannels, config.auxInputs), inputPointers) &&
                collectChannels(block->audio_outputs, block->audio_outputs_count,
                                channelCount(config.outputChannels, config.auxOutputs), outputPointers);
            if (!audioUsable) {
                silenceChannels(block->audio_outputs, block->audio_outputs_count, block->frames_count);
            }
            BlockRun run{*this, block->in_events, audioUsable};
            walkBlockEvents(block->in_events, block->frames_count, run);
            inputPointers.clear();
            outputPointers.clear();
            if (effect.webQueue.messageWaiting() && host->request_callback != nullptr)
                host->request_callback(host);
            if (block->out_events != nullptr) sendParamEvents(hostParams, *block->out_events);
            return CLAP_PROCESS_CONTINUE;
        } catch (...) {
            inputPointers.clear();
            outputPointers.clear();
            return CLAP_PROCESS_ERROR;
        }
    }

    void runSubBlock(std::uint32_t length) {
        audio().processBlock(inputPointers.data(), outputPointers.data(), length);
        publishLatency();
        publishTail();
        effect.metersAfterBlock(length);
        for (float*& channel : inputPointers) channel += length;
        for (float*& channel : outputPointers) channel += length;
    }

    void applyParamValue(const clap_event_param_value& event) {
        if (HostParam* entry = hostParamOfEvent(hostParams, event)) applyParamValue(*entry, event.value);
    }

    void applyParamValue(HostParam& entry, double hostValue) {
        if (!applyHostValue(entry, hostValue)) return;
        if (entry.rangeField != nullptr) {
            entry.rangeField->queueWebUpdate();
        } else {
            entry.steppedField->queueWebUpdate();
        }
    }

    bool rebuildsEngine(const HostParam& entry) const {
        const void* field = entry.rangeField != nullptr ? static_cast<const void*>(entry.rangeField)
                                                        : static_cast<const void*>(entry.steppedField);
        return audio().effect.rebuildsProcessor(field);
    }

    void playNote(const clap_event_header& header, std::int64_t offset) {
        if constexpr (PlaysNotes<Effect>) {
            Effect& notes = audio().effect;
            if (const clap_event_midi* midi = asMidi(header)) {
                notes.midiNote(midi->data[0], midi->data[1], midi->data[2], offset);
            } else if (const std::optional<NoteAction> action = noteActionOf(header)) {
                if (action->starts) {
                    notes.startNote(action->id, action->key, action->velocity, offset);
                } else {
                    notes.endNote(action->id, offset);
                }
            }
        }
    }

    void flush(const clap_input_events* in, const clap_output_events* out) {
        FlushRun run{*this};
        walkFlushEvents(in, run);
        if (out != nullptr) sendParamEvents(hostParams, *out);
    }

    // ---- Parameters -------------------------------------------------------------

    // The hooks of page edits (main thread): the report is due, and the host
    // is asked for a flush to send it. CLAP forbids that request on the audio
    // thread, where a page message being written can also fire a hook; the
    // end of the running block sends the report there.
    void onParamValueChanged(std::size_t index) {
        if (index >= hostParams.size()) return;
        markValueReport(hostParams[index]);
        requestFlush();
    }

    void onParamGestureChanged(std::size_t index, bool gesture) {
        if (index >= hostParams.size()) return;
        markGestureReport(hostParams[index], gesture);
        requestFlush();
    }

    void requestFlush() {
        if (std::this_thread::get_id() == audioThread.load()) return;
        if (hostParamsExt != nullptr && hostParamsExt->request_flush != nullptr)
            hostParamsExt->request_flush(host);
    }

    static constexpr clap_plugin_params paramsTable{
        .count =
            [](const clap_plugin* p) noexcept {
                return static_cast<std::uint32_t>(self(p).hostParams.size());
            },
        .get_info =
            [](const clap_plugin* p, std::uint32_t index, clap_param_info* info) noexcept {
                const HostParamList& list = self(p).hostParams;
                if (info == nullptr || index >= list.size()) return false;
                *info = list[index].clapInfo;
                return true;
            },
        .get_value =
            [](const clap_plugin* p, clap_id id, double* value) noexcept {
                HostParam* entry = findHostParam(self(p).hostParams, id);
                if (entry == nullptr || value == nullptr) return false;
                *value = hostReadsValue(*entry);
                return true;
            },
        .value_to_text =
            [](const clap_plugin* p, clap_id id, double value, char* buffer,
               std::uint32_t capacity) noexcept {
                const HostParam* entry = findHostParam(self(p).hostParams, id);
                if (entry == nullptr) return false;
                try {
                    return hostValueToText(*entry, value, buffer, capacity);
                } catch (...) {
                    return false;
                }
            },
        .text_to_value =
            [](const clap_plugin* p, clap_id id, const char* text, double* value) noexcept {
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
        .flush =
            [](const clap_plugin* p, const clap_input_events* in, const clap_output_events* out) noexcept {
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
                configured = audio().configureUntilStable(kPortConfigurationPasses);
                if (configured) {
                    latency.store(engineLatency());
                    tailTold = engineTail();
                    tail.store(tailTold);
                }
            }
        } catch (...) {
            configured = false;
        }
        if (!configured) return 0;
        const EffectConfig& config = audio().config;
        const std::uint64_t main = isInput ? config.inputChannels : config.outputChannels;
        const auto& aux = isInput ? config.auxInputs : config.auxOutputs;
        return static_cast<std::uint32_t>((main > 0 ? 1 : 0) + aux.size());
    }

    bool audioPortInfo(std::uint32_t index, bool isInput, clap_audio_port_info* info) const {
        if (!configured || info == nullptr || index != 0) return false;
        const std::uint64_t channels = isInput ? audio().config.inputChannels : audio().config.outputChannels;
        if (channels == 0) return false;
        describeMainAudioPort(isInput, static_cast<std::uint32_t>(channels), *info);
        return true;
    }

    static constexpr clap_plugin_audio_ports audioPortsTable{
        .count = [](const clap_plugin* p, bool isInput) noexcept { return self(p).audioPortCount(isInput); },
        .get =
            [](const clap_plugin* p, std::uint32_t index, bool isInput, clap_audio_port_info* info) noexcept {
                return self(p).audioPortInfo(index, isInput, info);
            },
    };

    // A host picks the layout while the instance is inactive; the effect is
    // configured for it when the host next lists the ports or activates.
    bool selectPortsConfig(clap_id id) noexcept {
        const std::uint32_t channels = portsConfigChannels(id);
        if (active || channels == 0) return false;
        EffectConfig& config = audio().config;
        if (config.inputChannels != channels || config.outputChannels != channels) {
            config.inputChannels = channels;
            config.outputChannels = channels;
            configured = false;
        }
        return true;
    }

    static constexpr clap_plugin_audio_ports_config audioPortsConfigTable{
        .count = [](const clap_plugin*) noexcept { return kPortsConfigCount; },
        .get =
            [](const clap_plugin*, std::uint32_t index, clap_audio_ports_config* config) noexcept {
                return config != nullptr && describePortsConfig(index, *config);
            },
        .select = [](const clap_plugin* p, clap_id id) noexcept { return self(p).selectPortsConfig(id); },
    };

    static constexpr clap_plugin_note_ports notePortsTable{
        .count = [](const clap_plugin*, bool isInput) noexcept -> std::uint32_t {
            return PlaysNotes<Effect> && isInput ? 1 : 0;
        },
        .get =
            [](const clap_plugin*, std::uint32_t index, bool isInput, clap_note_port_info* info) noexcept {
                if (!PlaysNotes<Effect> || !isInput || index != 0 || info == nullptr) return false;
                describeNoteInputPort(*info);
                return true;
            },
    };

    static constexpr clap_plugin_latency latencyTable{
        .get = [](const clap_plugin* p) noexcept { return self(p).latency.load(); },
    };

    // ---- Controller pages ---------------------------------------------------------

    static constexpr clap_plugin_remote_controls remoteControlsTable{
        .count =
            [](const clap_plugin*) noexcept {
                return static_cast<std::uint32_t>(remoteControlPages<Effect>().size());
            },
        .get =
            [](const clap_plugin*, std::uint32_t index, clap_remote_controls_page* page) noexcept {
                return page != nullptr &&
                       describeRemoteControlPage(remoteControlPages<Effect>(), index, *page);
            },
    };

    // ---- State ----------------------------------------------------------------------

    bool saveState(const clap_ostream* stream) noexcept {
        if (stream == nullptr || stream->write == nullptr) return false;
        try {
            return effect.saveState(stateBytes) && writeWholeStream(*stream, stateBytes);
        } catch (...) {
            return false;
        }
    }

    // A document that reads nothing still refreshes the page; a failed read
    // applies nothing.
    bool loadState(const clap_istream* stream) noexcept {
        if (stream == nullptr || stream->read == nullptr) return false;
        try {
            if (!readWholeStream(*stream, stateBytes)) return false;
        } catch (...) {
            stateBytes.clear();
            return false;
        }
        effect.loadState(stateBytes);
        flushWebQueue();
        return true;
    }

    static constexpr clap_plugin_state stateTable{
        .save = [](const clap_plugin* p,
                   const clap_ostream* stream) noexcept { return self(p).saveState(stream); },
        .load = [](const clap_plugin* p,
                   const clap_istream* stream) noexcept { return self(p).loadState(stream); },
    };

    // The document holds nothing that depends on why it is saved, so every
    // context, known now or added later, gets the same one.
    static constexpr clap_plugin_state_context stateContextTable{
        .save = [](const clap_plugin* p, const clap_ostream* stream,
                   std::uint32_t) noexcept { return self(p).saveState(stream); },
        .load = [](const clap_plugin* p, const clap_istream* stream,
                   std::uint32_t) noexcept { return self(p).loadState(stream); },
    };

    // ---- The page -------------------------------------------------------------------

    // Sends the waiting page messages to the plug-in's own view when one is
    // open, else through the host's webview, or drops them when there is no
    // route to a page. Main thread.
    void flushWebQueue() noexcept {
        effect.flushWebQueue([this](const std::vector<std::uint8_t>& bytes) {
            return guiExtension.sendToPage(bytes.data(), bytes.size());
        });
    }

    // The page and its scripts are the same for every effect; the page's
    // messages arrive through receive.
    static constexpr clap_plugin_webview webviewTable{
        .get_uri = [](const clap_plugin*, char* buffer,
                      std::uint32_t capacity) noexcept { return getPageUri(buffer, capacity); },
        .get_resource =
            [](const clap_plugin*, const char* path, char* mime, std::uint32_t mimeCapacity,
               const clap_ostream* stream) noexcept {
                return getPageResource(path, mime, mimeCapacity, stream);
            },
        .receive =
            [](const clap_plugin* p, const void* buffer, std::uint32_t size) noexcept {
                ClapPlugin& plugin = self(p);
                if (buffer != nullptr || size == 0) {
                    handleUiMessage(plugin.effect, static_cast<const std::uint8_t*>(buffer), size);
                }
                plugin.flushWebQueue();
                return true;
            },
    };

    // The editor view's timer and descriptor: the browser's work, then the
    // page queue, in the same call.
    static constexpr clap_plugin_timer_support timerSupportTable{
        .on_timer =
            [](const clap_plugin* p, clap_id timerId) noexcept {
                ClapPlugin& plugin = self(p);
                if (plugin.guiExtension.onTimer(timerId)) plugin.flushWebQueue();
            },
    };
    static constexpr clap_plugin_posix_fd_support posixFdSupportTable{
        .on_fd =
            [](const clap_plugin* p, int fd, clap_posix_fd_flags) noexcept {
                ClapPlugin& plugin = self(p);
                if (plugin.guiExtension.onFd(fd)) plugin.flushWebQueue();
            },
    };

    // ---- Extensions ---------------------------------------------------------------

    const void* extension(const char* id) const {
        if (id == nullptr) return nullptr;
        if (std::strcmp(id, CLAP_EXT_PARAMS) == 0) return &paramsTable;
        if (std::strcmp(id, CLAP_EXT_AUDIO_PORTS) == 0) return &audioPortsTable;
        if (std::strcmp(id, CLAP_EXT_AUDIO_PORTS_CONFIG) == 0) return &audioPortsConfigTable;
        if (std::strcmp(id, CLAP_EXT_NOTE_PORTS) == 0) return &notePortsTable;
        if (std::strcmp(id, CLAP_EXT_STATE) == 0) return &stateTable;
        if (std::strcmp(id, CLAP_EXT_STATE_CONTEXT) == 0) return &stateContextTable;
        if (std::strcmp(id, CLAP_EXT_REMOTE_CONTROLS) == 0 ||
            std::strcmp(id, CLAP_EXT_REMOTE_CONTROLS_COMPAT) == 0)
            return &remoteControlsTable;
        if (std::strcmp(id, CLAP_EXT_LATENCY) == 0) return &latencyTable;
        if (std::strcmp(id, CLAP_EXT_TAIL) == 0) return &tailTable;
        if (std::strcmp(id, CLAP_EXT_WEBVIEW) == 0) return &webviewTable;
        if (std::strcmp(id, CLAP_EXT_GUI) == 0) return guiExtension.gui;
        if (std::strcmp(id, CLAP_EXT_TIMER_SUPPORT) == 0) return &timerSupportTable;
        if (std::strcmp(id, CLAP_EXT_POSIX_FD_SUPPORT) == 0) return &posixFdSupportTable;
        return nullptr;
    }

    clap_plugin clapPlugin;
    const clap_host* host;
    const clap_host_params* hostParamsExt = nullptr;
    const clap_host_latency* hostLatencyExt = nullptr;
    const clap_host_tail* hostTailExt = nullptr;
    WebUiEffect<Effect> effect;
    bool configured = false;
    // Between a successful activate and deactivate: the port layout is fixed.
    bool active = false;
    std::vector<float*> inputPointers;
    std::vector<float*> outputPointers;
    HostParamList hostParams;
    std::vector<std::uint8_t> stateBytes;
    // The thread that last ran process: the hooks never ask for a flush there.
    std::atomic<std::thread::id> audioThread{};
    // The engine latency last published, read by the host's latency query.
    std::atomic<std::uint32_t> latency{0};
    // What the host learnt at the last activation; written only there.
    std::uint32_t latencyAtActivation = 0;
    bool activatedBefore = false;
    std::atomic<bool> restartRequested{false};
    // The tail last published, read by the host's tail query from either thread.
    std::atomic<std::uint32_t> tail{0};
    // What the host was last told, at activation or through changed.
    std::uint32_t tailTold = 0;
    // Last, so that an open editor view closes before anything else goes.
    WebviewGuiExtension guiExtension;
};

} // namespace zelvane

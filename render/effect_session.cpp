#include "render/effect_session.h"

#include "render/byte_streams.h"
#include "render/render_error.h"

#include <algorithm>

namespace zelvane {

namespace {

constexpr std::uint32_t kPluginChannels = 2;

clap_event_header coreHeader(std::uint32_t size, std::uint32_t time, std::uint16_t type) {
    return {.size = size, .time = time, .space_id = CLAP_CORE_EVENT_SPACE_ID, .type = type, .flags = 0};
}

clap_event_param_value paramEvent(std::uint32_t time, const ParamChange& change) {
    return {.header = coreHeader(sizeof(clap_event_param_value), time, CLAP_EVENT_PARAM_VALUE),
            .param_id = change.id,
            .cookie = nullptr,
            .note_id = -1,
            .port_index = -1,
            .channel = -1,
            .key = -1,
            .value = change.value};
}

clap_event_note noteOn(std::int32_t noteId, std::int16_t key) {
    return {.header = coreHeader(sizeof(clap_event_note), 0, CLAP_EVENT_NOTE_ON),
            .note_id = noteId,
            .port_index = 0,
            .channel = 0,
            .key = key,
            .velocity = 1.0};
}

// The events of one block, in time order, each kept in its own record.
class BlockEvents {
public:
    BlockEvents() {
        list_ = clap_input_events{
            .ctx = this,
            .size =
                [](const clap_input_events* list) {
                    return static_cast<std::uint32_t>(static_cast<BlockEvents*>(list->ctx)->headers_.size());
                },
            .get = [](const clap_input_events* list, std::uint32_t index) -> const clap_event_header* {
                const auto& headers = static_cast<BlockEvents*>(list->ctx)->headers_;
                return index < headers.size() ? headers[index] : nullptr;
            },
        };
    }

    void addNote(const clap_event_note& note) { notes_.push_back(note); }
    void addParam(const clap_event_param_value& value) { values_.push_back(value); }

    // Points the list at the records; none may be added afterwards.
    const clap_input_events* list() {
        headers_.clear();
        for (const clap_event_note& note : notes_) headers_.push_back(&note.header);
        for (const clap_event_param_value& value : values_) headers_.push_back(&value.header);
        std::stable_sort(
            headers_.begin(), headers_.end(),
            [](const clap_event_header* a, const clap_event_header* b) { return a->time < b->time; });
        return &list_;
    }

private:
    std::vector<clap_event_note> notes_;
    std::vector<clap_event_param_value> values_;
    std::vector<const clap_event_header*> headers_;
    clap_input_events list_;
};

// The render has nothing to tell the plug-in's reports to.
const clap_output_events kIgnoredEvents{
    .ctx = nullptr,
    .try_push = [](const clap_output_events*, const clap_event_header*) { return true; },
};

} // namespace

EffectSession::EffectSession(const clap_plugin_factory& factory, const std::string& id)
    : instance_(&factory, host_.clapHost(), id) {
    if (!instance_ || !instance_->init(instance_.get())) {
        throw RenderError(RenderFailure::Plugin, "the plug-in cannot create " + id);
    }
    paramsTable_ = instance_.extension<clap_plugin_params>(CLAP_EXT_PARAMS);
    if (paramsTable_ == nullptr) throw RenderError(RenderFailure::Plugin, id + " lists no parameters");
    params_ = std::make_unique<ParamCatalog>(*instance_.get(), *paramsTable_);
}

bool EffectSession::takesNotes() const {
    const auto* ports = instance_.extension<clap_plugin_note_ports>(CLAP_EXT_NOTE_PORTS);
    return ports != nullptr && ports->count(instance_.get(), true) > 0;
}

void EffectSession::loadState(const std::vector<std::uint8_t>& bytes) {
    const auto* state = instance_.extension<clap_plugin_state>(CLAP_EXT_STATE);
    ByteInputStream stream(bytes);
    if (state == nullptr || !state->load(instance_.get(), stream.stream())) {
        throw RenderError(RenderFailure::Input, "the plug-in cannot load that state");
    }
}

std::vector<std::uint8_t> EffectSession::saveState() const {
    const auto* state = instance_.extension<clap_plugin_state>(CLAP_EXT_STATE);
    ByteOutputStream stream;
    if (state == nullptr || !state->save(instance_.get(), stream.stream())) {
        throw RenderError(RenderFailure::Plugin, "the plug-in cannot save its state");
    }
    return std::move(stream.bytes);
}

void EffectSession::setParams(const std::vector<ParamChange>& changes) {
    BlockEvents events;
    for (const ParamChange& change : changes) {
        if (change.frame == 0) events.addParam(paramEvent(0, change));
    }
    paramsTable_->flush(instance_.get(), events.list(), &kIgnoredEvents);
}

AudioChannels EffectSession::render(const AudioChannels& input, double sampleRate,
                                    const RenderOptions& options) {
    if (input.empty() || input.size() > kPluginChannels) {
        throw RenderError(RenderFailure::Input, "only mono and stereo sound can be rendered");
    }
    if (options.blockSize == 0) throw RenderError(RenderFailure::Usage, "the block size must not be 0");
    setParams(options.changes);
    host_.restartRequested = false;
    const clap_plugin* plugin = instance_.get();
    if (!plugin->activate(plugin, sampleRate, 1, options.blockSize)) {
        throw RenderError(RenderFailure::Plugin, "the plug-in refuses a sample rate of " +
                                                     std::to_string(static_cast<long long>(sampleRate)) +
                                                     " Hz");
    }
    const auto* latency = instance_.extension<clap_plugin_latency>(CLAP_EXT_LATENCY);
    latency_ = latency ? latency->get(plugin) : 0;
    if (!plugin->start_processing(plugin)) {
        plugin->deactivate(plugin);
        throw RenderError(RenderFailure::Plugin, "the plug-in cannot start processing");
    }
    AudioChannels output = renderOnce(input, options);
    plugin->stop_processing(plugin);
    plugin->deactivate(plugin);
    // Only a change of engine settings part way through moves the latency,
    // and then no single compensation aligns the whole output.
    if (host_.restartRequested) {
        throw RenderError(RenderFailure::Usage, "the plug-in's latency changed during the render");
    }
    return output;
}

AudioChannels EffectSession::renderOnce(const AudioChannels& input, const RenderOptions& options) {
    const std::uint64_t length = input[0].size();
    const std::uint64_t offset = options.compensateLatency ? latency_ : 0;
    const std::uint64_t total = length + offset;
    AudioChannels raw(kPluginChannels, std::vector<float>(total));
    for (std::uint64_t start = 0; start < total;) {
        const auto frames =
            static_cast<std::uint32_t>(std::min<std::uint64_t>(options.blockSize, total - start));
        processBlock(raw, input, start, frames, options);
        start += frames;
        if (options.progress) options.progress(start, total);
    }
    AudioChannels output(input.size());
    for (std::size_t c = 0; c < input.size(); ++c) {
        output[c].assign(raw[c].begin() + static_cast<std::ptrdiff_t>(offset), raw[c].end());
    }
    return output;
}

void EffectSession::processBlock(AudioChannels& raw, const AudioChannels& input, std::uint64_t start,
                                 std::uint32_t frames, const RenderOptions& options) {
    const std::uint64_t length = input[0].size();
    std::vector<float> in[kPluginChannels];
    float* inPointers[kPluginChannels];
    float* outPointers[kPluginChannels];
    for (std::uint32_t c = 0; c < kPluginChannels; ++c) {
        // A mono input plays into both channels; past its end, silence.
        const std::vector<float>& source = input[std::min<std::size_t>(c, input.size() - 1)];
        in[c].assign(frames, 0.0f);
        if (start < length) {
            const std::uint64_t count = std::min<std::uint64_t>(frames, length - start);
            std::copy_n(source.begin() + static_cast<std::ptrdiff_t>(start), count, in[c].begin());
        }
        inPointers[c] = in[c].data();
        outPointers[c] = raw[c].data() + start;
    }
    BlockEvents events;
    if (start == 0) {
        for (std::size_t i = 0; i < options.notes.size(); ++i) {
            events.addNote(noteOn(static_cast<std::int32_t>(i), options.notes[i]));
        }
    }
    for (const ParamChange& change : options.changes) {
        if (change.frame > 0 && change.frame >= start && change.frame < start + frames) {
            events.addParam(paramEvent(static_cast<std::uint32_t>(change.frame - start), change));
        }
    }
    const clap_audio_buffer inputPort{.data32 = inPointers,
                                      .data64 = nullptr,
                                      .channel_count = kPluginChannels,
                                      .latency = 0,
                                      .constant_mask = 0};
    clap_audio_buffer outputPort{.data32 = outPointers,
                                 .data64 = nullptr,
                                 .channel_count = kPluginChannels,
                                 .latency = 0,
                                 .constant_mask = 0};
    const clap_process process{.steady_time = static_cast<std::int64_t>(start),
                               .frames_count = frames,
                               .transport = nullptr,
                               .audio_inputs = &inputPort,
                               .audio_outputs = &outputPort,
                               .audio_inputs_count = 1,
                               .audio_outputs_count = 1,
                               .in_events = events.list(),
                               .out_events = &kIgnoredEvents};
    const clap_plugin* plugin = instance_.get();
    if (plugin->process(plugin, &process) == CLAP_PROCESS_ERROR) {
        throw RenderError(RenderFailure::Plugin, "the plug-in failed to process a block");
    }
    // Its page messages go nowhere, but the queue must drain to keep room.
    if (host_.callbackRequested) {
        host_.callbackRequested = false;
        plugin->on_main_thread(plugin);
    }
}

} // namespace zelvane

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
    ChannelsSource source(input);
    ChannelsSink sink(input.size());
    render(source, sink, sampleRate, options);
    return std::move(sink.channels);
}

void EffectSession::render(SoundSource& input, SoundSink& output, double sampleRate,
                           const RenderOptions& options) {
    if (input.channelCount() == 0 || input.channelCount() > kPluginChannels) {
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
    {
        // Stopped and deactivated however the render ends.
        struct Processing {
            const clap_plugin* plugin;
            ~Processing() {
                plugin->stop_processing(plugin);
                plugin->deactivate(plugin);
            }
        } processing{plugin};
        renderBlocks(input, output, options);
    }
    // Only a change of engine settings part way through moves the latency,
    // and then no single compensation aligns the whole output.
    if (host_.restartRequested) {
        throw RenderError(RenderFailure::Usage, "the plug-in's latency changed during the render");
    }
}

void EffectSession::renderBlocks(SoundSource& input, SoundSink& output, const RenderOptions& options) {
    const std::size_t channels = input.channelCount();
    // The first `offset` frames out are the latency's, dropped; as many
    // frames of silence after the input flush its tail through.
    const std::uint64_t offset = options.compensateLatency ? latency_ : 0;
    std::uint64_t total = input.expectedFrames() + offset;
    bool inputEnded = false;
    AudioChannels in(kPluginChannels, std::vector<float>(options.blockSize));
    AudioChannels out(kPluginChannels, std::vector<float>(options.blockSize));
    float* inPointers[kPluginChannels] = {in[0].data(), in[1].data()};
    float* outPointers[kPluginChannels] = {out[0].data(), out[1].data()};
    for (std::uint64_t start = 0;;) {
        // A block's input is read before its length is chosen: where the
        // input ends decides how long the last blocks are.
        std::uint32_t read = 0;
        if (!inputEnded) {
            read = input.read(inPointers, options.blockSize);
            if (read < options.blockSize) {
                inputEnded = true;
                total = start + read + offset;
            }
        }
        if (inputEnded && start >= total) break;
        // The expected length only guides the progress: an input that gives
        // more, as a pipe past its header's placeholder does, is rendered whole.
        const auto frames =
            inputEnded ? static_cast<std::uint32_t>(std::min<std::uint64_t>(options.blockSize, total - start))
                       : options.blockSize;
        // Past the input's end, silence; a mono input plays into both channels.
        for (std::size_t c = 0; c < channels; ++c)
            std::fill(in[c].begin() + static_cast<std::ptrdiff_t>(read), in[c].end(), 0.0f);
        if (channels == 1) std::copy(in[0].begin(), in[0].end(), in[1].begin());
        processBlock(inPointers, outPointers, start, frames, options);
        const std::uint64_t dropped = start < offset ? std::min<std::uint64_t>(frames, offset - start) : 0;
        if (dropped < frames) {
            const float* kept[kPluginChannels] = {outPointers[0] + dropped, outPointers[1] + dropped};
            output.write(kept, static_cast<std::uint32_t>(frames - dropped));
        }
        start += frames;
        if (options.progress) options.progress(start, std::max(start, total));
    }
}

void EffectSession::processBlock(float** in, float** out, std::uint64_t start, std::uint32_t frames,
                                 const RenderOptions& options) {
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
    const clap_audio_buffer inputPort{
        .data32 = in, .data64 = nullptr, .channel_count = kPluginChannels, .latency = 0, .constant_mask = 0};
    clap_audio_buffer outputPort{
        .data32 = out, .data64 = nullptr, .channel_count = kPluginChannels, .latency = 0, .constant_mask = 0};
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

// AdapterInstance as IAudioProcessor: arrangements, set-up and processing.

#include "vst3/adapter_instance.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace zelvane::vst3 {

namespace {

// The arrangement of a bus of `channels` channels; 0 for a layout VST3 has
// no name for here.
SpeakerArrangement arrangementOf(int32 channels) {
    switch (channels) {
    case 1:
        return kMono;
    case 2:
        return kStereo;
    default:
        return 0;
    }
}

// The channels of the two layouts tracks have; 0 for any other.
int32 channelsOf(SpeakerArrangement arrangement) {
    if (arrangement == kMono) return 1;
    if (arrangement == kStereo) return 2;
    return 0;
}

} // namespace

// Mono or stereo, the same on both sides, chosen among the plug-in's port
// configurations while inactive. A host that asks for anything else keeps
// the layout in use.
tresult AdapterInstance::setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                            SpeakerArrangement* outputs, int32 numOuts) noexcept {
    if (plugin_ == nullptr) return kNotInitialized;
    if (numIns < 0 || numOuts < 0 || (numIns > 0 && inputs == nullptr) || (numOuts > 0 && outputs == nullptr))
        return kInvalidArgument;
    if (active_) return kResultFalse;
    if (numIns != getBusCount(kAudio, kInput) || numOuts != getBusCount(kAudio, kOutput)) return kResultFalse;
    if (numIns == 0 && numOuts == 0) return kResultOk;
    if (numIns != 1 || numOuts != 1 || inputs[0] != outputs[0]) return kResultFalse;
    const int32 channels = channelsOf(inputs[0]);
    return channels > 0 && selectChannels(channels) ? kResultOk : kResultFalse;
}

// The plug-in's configuration of one main input and one main output of
// `channels` each, as a CLAP host picks it. False, and the layout as it
// was, when the plug-in has none or cannot be configured for it.
bool AdapterInstance::selectChannels(int32 channels) {
    if (audioBusChannels(true) == channels && audioBusChannels(false) == channels) return true;
    if (portsConfig_ == nullptr || portsConfig_->count == nullptr || portsConfig_->get == nullptr ||
        portsConfig_->select == nullptr)
        return false;
    const auto wanted = static_cast<std::uint32_t>(channels);
    const std::uint32_t count = portsConfig_->count(plugin_);
    for (std::uint32_t i = 0; i < count; ++i) {
        clap_audio_ports_config config{};
        if (!portsConfig_->get(plugin_, i, &config)) continue;
        if (config.input_port_count != 1 || config.output_port_count != 1 || !config.has_main_input ||
            !config.has_main_output || config.main_input_channel_count != wanted ||
            config.main_output_channel_count != wanted)
            continue;
        if (!portsConfig_->select(plugin_, config.id)) return false;
        return audioBusChannels(true) == channels && audioBusChannels(false) == channels;
    }
    return false;
}

tresult AdapterInstance::getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) noexcept {
    if ((dir != kInput && dir != kOutput) || index < 0 || index >= getBusCount(kAudio, dir))
        return kInvalidArgument;
    arr = arrangementOf(audioBusChannels(dir == kInput));
    return kResultOk;
}

tresult AdapterInstance::canProcessSampleSize(int32 symbolicSampleSize) noexcept {
    return symbolicSampleSize == kSample32 ? kResultOk : kResultFalse;
}

uint32 AdapterInstance::getLatencySamples() noexcept {
    if (latency_ == nullptr) return 0;
    serviceMainThread();
    const uint32 latency = latency_->get(plugin_);
    if (onMainThread()) hostKnownLatency_ = latency;
    return latency;
}

tresult AdapterInstance::setupProcessing(ProcessSetup& setup) noexcept {
    if (plugin_ == nullptr) return kNotInitialized;
    if (active_) return kResultFalse;
    if (setup.symbolicSampleSize != kSample32 || setup.maxSamplesPerBlock <= 0 ||
        !std::isfinite(setup.sampleRate) || !(setup.sampleRate > 0.0))
        return kInvalidArgument;
    setup_ = setup;
    return kResultOk;
}

// The CLAP plug-in starts processing on the audio thread, at the first block
// (some hosts process without asking first), and stops when the host stops.
tresult AdapterInstance::setProcessing(TBool state) noexcept {
    if (plugin_ == nullptr) return kNotInitialized;
    if (!active_) return kResultFalse;
    if (state == 0) stopPlugin();
    return kResultOk;
}

bool AdapterInstance::startPlugin() {
    if (!processingStarted_) processingStarted_ = plugin_->start_processing(plugin_);
    return processingStarted_;
}

void AdapterInstance::stopPlugin() {
    if (!processingStarted_) return;
    plugin_->stop_processing(plugin_);
    processingStarted_ = false;
}

// A call without audio carries parameter changes alone: the plug-in's flush.
tresult AdapterInstance::processFlush(ProcessData& data) {
    blockEvents_.clear();
    blockEvents_.addParameterChanges(data.inputParameterChanges, paramMap_, 0);
    blockEvents_.sort();
    if (params_ != nullptr && params_->flush != nullptr)
        params_->flush(plugin_, blockEvents_.list(), &pluginOutput_);
    return kResultOk;
}

// Every parameter point and note reaches the plug-in at its own offset.
tresult AdapterInstance::process(ProcessData& data) noexcept {
    if (plugin_ == nullptr || !active_) return kNotInitialized;
    if (data.numSamples < 0 || data.numInputs < 0 || data.numOutputs < 0 ||
        (data.numInputs > 0 && data.inputs == nullptr) || (data.numOutputs > 0 && data.outputs == nullptr))
        return kInvalidArgument;
    if (data.numSamples == 0 || (data.numInputs == 0 && data.numOutputs == 0)) return processFlush(data);
    if (data.symbolicSampleSize != kSample32 || data.numSamples > setup_.maxSamplesPerBlock)
        return kInvalidArgument;

    clap_audio_buffer input{};
    clap_audio_buffer output{};
    if (data.numInputs > 0) {
        input.data32 = data.inputs[0].channelBuffers32;
        input.channel_count = static_cast<std::uint32_t>(std::max(data.inputs[0].numChannels, 0));
    }
    if (data.numOutputs > 0) {
        output.data32 = data.outputs[0].channelBuffers32;
        output.channel_count = static_cast<std::uint32_t>(std::max(data.outputs[0].numChannels, 0));
    }

    blockEvents_.clear();
    blockEvents_.addParameterChanges(data.inputParameterChanges, paramMap_, data.numSamples);
    if (noteInput_) blockEvents_.addNotes(data.inputEvents, data.numSamples);
    blockEvents_.sort();

    startPlugin();
    const clap_process block{
        .steady_time = -1,
        .frames_count = static_cast<std::uint32_t>(data.numSamples),
        .transport = nullptr,
        .audio_inputs = data.numInputs > 0 ? &input : nullptr,
        .audio_outputs = data.numOutputs > 0 ? &output : nullptr,
        .audio_inputs_count = data.numInputs > 0 ? 1u : 0u,
        .audio_outputs_count = data.numOutputs > 0 ? 1u : 0u,
        .in_events = blockEvents_.list(),
        .out_events = &pluginOutput_,
    };
    const clap_process_status status = plugin_->process(plugin_, &block);
    if (data.numOutputs > 0) data.outputs[0].silenceFlags = 0;
    return status == CLAP_PROCESS_ERROR ? kResultFalse : kResultOk;
}

// The plug-in's "clap.tail", which counts its latency in; CLAP's endless
// tail is VST3's infinite one. A plug-in without the extension still holds
// its latency's worth of signal.
uint32 AdapterInstance::pluginTail() const {
    if (plugin_ == nullptr) return kNoTail;
    if (tail_ == nullptr || tail_->get == nullptr)
        return latency_ != nullptr ? latency_->get(plugin_) : kNoTail;
    constexpr auto kEndless = static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max());
    const std::uint32_t samples = tail_->get(plugin_);
    return samples >= kEndless ? kInfiniteTail : samples;
}

uint32 AdapterInstance::getTailSamples() noexcept {
    serviceMainThread();
    const uint32 tail = pluginTail();
    if (onMainThread()) hostKnownTail_ = tail;
    return tail;
}

} // namespace zelvane::vst3

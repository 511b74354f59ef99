// AdapterInstance as IAudioProcessor: arrangements, set-up and processing.

#include "vst3/adapter_instance.h"

#include <algorithm>
#include <cmath>

namespace zelvane::vst3 {

namespace {

// The arrangement of a bus of `channels` channels; 0 for a layout VST3 has
// no name for here.
SpeakerArrangement arrangementOf(int32 channels) {
    return channels == 2 ? kStereo : 0;
}

} // namespace

// Only the layout the plug-in's ports report is taken: a host that asks for
// another keeps that one.
tresult AdapterInstance::setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                            SpeakerArrangement* outputs, int32 numOuts) noexcept {
    if (plugin_ == nullptr) return kNotInitialized;
    if (numIns < 0 || numOuts < 0 || (numIns > 0 && inputs == nullptr) ||
        (numOuts > 0 && outputs == nullptr))
        return kInvalidArgument;
    if (active_) return kResultFalse;
    if (numIns != getBusCount(kAudio, kInput) || numOuts != getBusCount(kAudio, kOutput))
        return kResultFalse;
    if (numIns == 1 && inputs[0] != arrangementOf(audioBusChannels(true))) return kResultFalse;
    if (numOuts == 1 && outputs[0] != arrangementOf(audioBusChannels(false))) return kResultFalse;
    return kResultOk;
}

tresult AdapterInstance::getBusArrangement(BusDirection dir, int32 index,
                                           SpeakerArrangement& arr) noexcept {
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

// The engine's latency: the spectral delay line still holds that much
// signal after the input stops. The effects' own decays add nothing yet.
uint32 AdapterInstance::getTailSamples() noexcept {
    return latency_ != nullptr && plugin_ != nullptr ? latency_->get(plugin_) : 0;
}

} // namespace zelvane::vst3

// AdapterInstance as IComponent: buses, activation and the component state.

#include "vst3/adapter_instance.h"
#include "vst3/stream_bridge.h"
#include "vst3/utf16.h"

#include <cmath>
#include <cstring>

namespace zelvane::vst3 {

// The channels of the plug-in's main port in one direction; 0 when it has
// none (or is not configured).
int32 AdapterInstance::audioBusChannels(bool isInput) const {
    if (audioPorts_ == nullptr || audioPorts_->count(plugin_, isInput) == 0) return 0;
    clap_audio_port_info info{};
    if (!audioPorts_->get(plugin_, 0, isInput, &info)) return 0;
    return static_cast<int32>(info.channel_count);
}

tresult AdapterInstance::getControllerClassId(TUID) noexcept {
    // The controller is this object: hosts find it through queryInterface.
    return kResultFalse;
}

tresult AdapterInstance::setIoMode(IoMode) noexcept { return kResultOk; }

int32 AdapterInstance::getBusCount(MediaType type, BusDirection dir) noexcept {
    if (plugin_ == nullptr || (dir != kInput && dir != kOutput)) return 0;
    if (type == kAudio) return audioBusChannels(dir == kInput) > 0 ? 1 : 0;
    if (type == kEvent) return dir == kInput && noteInput_ ? 1 : 0;
    return 0;
}

tresult AdapterInstance::getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) noexcept {
    if (index < 0 || index >= getBusCount(type, dir)) return kInvalidArgument;
    BusInfo info{};
    info.mediaType = type;
    info.direction = dir;
    info.busType = kMain;
    info.flags = BusInfo::kDefaultActive;
    if (type == kAudio) {
        clap_audio_port_info port{};
        if (!audioPorts_->get(plugin_, 0, dir == kInput, &port)) return kResultFalse;
        port.name[sizeof port.name - 1] = 0;
        info.channelCount = static_cast<int32>(port.channel_count);
        utf8ToUtf16(port.name, info.name, std::size(info.name));
    } else {
        clap_note_port_info port{};
        if (!notePorts_->get(plugin_, 0, true, &port)) return kResultFalse;
        port.name[sizeof port.name - 1] = 0;
        info.channelCount = 16; // MIDI channels
        utf8ToUtf16(port.name, info.name, std::size(info.name));
    }
    bus = info;
    return kResultOk;
}

tresult AdapterInstance::getRoutingInfo(RoutingInfo&, RoutingInfo&) noexcept { return kNotImplemented; }

tresult AdapterInstance::activateBus(MediaType type, BusDirection dir, int32 index, TBool) noexcept {
    // Every bus is always in use; switching one only needs to name it.
    return index >= 0 && index < getBusCount(type, dir) ? kResultOk : kInvalidArgument;
}

// Activation takes the rate and largest block of the last setupProcessing.
tresult AdapterInstance::setActive(TBool state) noexcept {
    if (plugin_ == nullptr) return kNotInitialized;
    if (state != 0) {
        if (active_) return kResultOk;
        if (!plugin_->activate(plugin_, setup_.sampleRate, 1,
                               static_cast<std::uint32_t>(setup_.maxSamplesPerBlock)))
            return kResultFalse;
        active_ = true;
        hostKnownLatency_ = latency_ != nullptr ? latency_->get(plugin_) : 0;
    } else {
        if (!active_) return kResultOk;
        stopPlugin();
        plugin_->deactivate(plugin_);
        active_ = false;
    }
    serviceMainThread();
    return kResultOk;
}

// The host's stream gets exactly the plug-in's CLAP state.
tresult AdapterInstance::saveComponentState(IBStream* state) noexcept {
    if (state == nullptr) return kInvalidArgument;
    if (state_ == nullptr) return kNotInitialized;
    serviceMainThread();
    StreamBridge bridge(*state);
    return state_->save(plugin_, bridge.output()) ? kResultOk : kResultFalse;
}

// The plug-in refuses what its CLAP load refuses; the host then reloads its
// parameter values.
tresult AdapterInstance::loadComponentState(IBStream* state) noexcept {
    if (state == nullptr) return kInvalidArgument;
    if (state_ == nullptr) return kNotInitialized;
    StreamBridge bridge(*state);
    const bool loaded = state_->load(plugin_, bridge.input());
    if (loaded) paramValuesChanged_.store(true);
    serviceMainThread();
    return loaded ? kResultOk : kResultFalse;
}

} // namespace zelvane::vst3

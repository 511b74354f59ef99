#pragma once

#include "plugin/clap_abi.h"

#include <array>
#include <cstdint>
#include <span>

namespace zelvane {

struct PitchShifterEffect;
struct OctaverEffect;
struct CleanupEffect;
struct ChorusSpectralEffect;
struct ChorusDetuneEffect;
struct TransientsEffect;
struct SwellEffect;
struct DecayScaleEffect;
struct FrequencySnapEffect;
struct ShepardDropEffect;

// A parameter named by its key path: its block's key (null at the top level)
// and its own key, the same path its id is made from.
struct ParamKeyPath {
    const char* block = nullptr;
    const char* key = nullptr;

    bool empty() const { return key == nullptr; }
    clap_id id() const;
};

// One page of a hardware controller: up to eight parameters, in knob order;
// unused knobs stay empty.
struct RemoteControlPage {
    const char* section;
    const char* name;
    std::array<ParamKeyPath, CLAP_REMOTE_CONTROLS_COUNT> controls;
};

// An effect's pages: the musically important parameters first, the engine's
// settings on the last page. Static tables, read on the main thread.
template <class Effect>
std::span<const RemoteControlPage> remoteControlPages();

template <>
std::span<const RemoteControlPage> remoteControlPages<PitchShifterEffect>();
template <>
std::span<const RemoteControlPage> remoteControlPages<OctaverEffect>();
template <>
std::span<const RemoteControlPage> remoteControlPages<CleanupEffect>();
template <>
std::span<const RemoteControlPage> remoteControlPages<ChorusSpectralEffect>();
template <>
std::span<const RemoteControlPage> remoteControlPages<ChorusDetuneEffect>();
template <>
std::span<const RemoteControlPage> remoteControlPages<TransientsEffect>();
template <>
std::span<const RemoteControlPage> remoteControlPages<SwellEffect>();
template <>
std::span<const RemoteControlPage> remoteControlPages<DecayScaleEffect>();
template <>
std::span<const RemoteControlPage> remoteControlPages<FrequencySnapEffect>();
template <>
std::span<const RemoteControlPage> remoteControlPages<ShepardDropEffect>();

// Page `index` of `pages` as the host reads it: page id index + 1, names cut
// to fit and zero-filled, empty knobs CLAP_INVALID_ID. False past the last page.
bool describeRemoteControlPage(std::span<const RemoteControlPage> pages, std::uint32_t index,
                               clap_remote_controls_page& page);

} // namespace zelvane

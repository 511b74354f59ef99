#pragma once

#include "plugin/clap_abi.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zelvane {

// Port ids hosts keep in their projects.
inline constexpr clap_id kMainInputPortId = 0x1000000;
inline constexpr clap_id kMainOutputPortId = 0x2000000;
inline constexpr clap_id kNoteInputPortId = 0xc0deba55;

// The main audio port of one direction: "main", 32-bit samples, no port type.
void describeMainAudioPort(bool isInput, std::uint32_t channelCount, clap_audio_port_info& info);

// The port layouts a host may choose between, stereo (the default) first;
// each id is its channel count, each main port typed "stereo" or "mono".
inline constexpr std::uint32_t kPortsConfigCount = 2;

// Configuration `index` of that list; false past its end.
bool describePortsConfig(std::uint32_t index, clap_audio_ports_config& config);

// The channel count of each main port under configuration `id`; 0 for an id
// no configuration has.
std::uint32_t portsConfigChannels(clap_id id);

// The note input of an effect that plays notes: CLAP, MIDI and MPE, CLAP preferred.
void describeNoteInputPort(clap_note_port_info& info);

// Replaces `pointers` with the first `needed` 32-bit channel buffers of the
// host's ports, in port order. False when the ports hold fewer usable
// channels: no port list, a port without 32-bit buffers, or a null channel
// before `needed` were found. Allocates nothing while `needed` fits the
// list's capacity.
bool collectChannels(const clap_audio_buffer* ports, std::uint32_t portCount, std::size_t needed,
                     std::vector<float*>& pointers);

// Writes silence over `frames` samples of every 32-bit channel the ports hold.
void silenceChannels(const clap_audio_buffer* ports, std::uint32_t portCount, std::uint32_t frames);

} // namespace zelvane

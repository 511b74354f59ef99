#include "plugin/ports.h"
#include "plugin/fixed_text.h"

#include <cstring>

namespace zelvane {

namespace {

struct PortsConfig {
    std::uint32_t channels;
    const char* name;
    // Hosts that choose between layouts read it; a null one makes some tools abort.
    const char* portType;
};

// The engine takes any channel count; these are the two layouts tracks have.
constexpr PortsConfig kPortsConfigs[kPortsConfigCount] = {{2, "Stereo", CLAP_PORT_STEREO},
                                                          {1, "Mono", CLAP_PORT_MONO}};

} // namespace

bool describePortsConfig(std::uint32_t index, clap_audio_ports_config& config) {
    if (index >= kPortsConfigCount) return false;
    const PortsConfig& layout = kPortsConfigs[index];
    config.id = layout.channels;
    copyName(config.name, layout.name);
    config.input_port_count = 1;
    config.output_port_count = 1;
    config.has_main_input = true;
    config.main_input_channel_count = layout.channels;
    config.main_input_port_type = layout.portType;
    config.has_main_output = true;
    config.main_output_channel_count = layout.channels;
    config.main_output_port_type = layout.portType;
    return true;
}

std::uint32_t portsConfigChannels(clap_id id) {
    for (const PortsConfig& layout : kPortsConfigs) {
        if (layout.channels == id) return layout.channels;
    }
    return 0;
}

void describeMainAudioPort(bool isInput, std::uint32_t channelCount, clap_audio_port_info& info) {
    info.id = isInput ? kMainInputPortId : kMainOutputPortId;
    copyName(info.name, "main");
    info.flags = CLAP_AUDIO_PORT_IS_MAIN;
    info.channel_count = channelCount;
    info.port_type = nullptr;
    info.in_place_pair = CLAP_INVALID_ID;
}

void describeNoteInputPort(clap_note_port_info& info) {
    info.id = kNoteInputPortId;
    info.supported_dialects = CLAP_NOTE_DIALECT_CLAP | CLAP_NOTE_DIALECT_MIDI | CLAP_NOTE_DIALECT_MIDI_MPE;
    info.preferred_dialect = CLAP_NOTE_DIALECT_CLAP;
    copyName(info.name, "notes");
}

bool collectChannels(const clap_audio_buffer* ports, std::uint32_t portCount, std::size_t needed,
                     std::vector<float*>& pointers) {
    pointers.clear();
    if (needed == 0) return true;
    if (ports == nullptr) return false;
    for (std::uint32_t p = 0; p < portCount; ++p) {
        const clap_audio_buffer& port = ports[p];
        if (port.channel_count == 0) continue;
        if (port.data32 == nullptr) return false;
        for (std::uint32_t c = 0; c < port.channel_count; ++c) {
            if (port.data32[c] == nullptr) return false;
            pointers.push_back(port.data32[c]);
            if (pointers.size() == needed) return true;
        }
    }
    return false;
}

void silenceChannels(const clap_audio_buffer* ports, std::uint32_t portCount, std::uint32_t frames) {
    if (ports == nullptr) return;
    for (std::uint32_t p = 0; p < portCount; ++p) {
        if (ports[p].data32 == nullptr) continue;
        for (std::uint32_t c = 0; c < ports[p].channel_count; ++c) {
            if (ports[p].data32[c] != nullptr)
                std::memset(ports[p].data32[c], 0, std::size_t(frames) * sizeof(float));
        }
    }
}

} // namespace zelvane

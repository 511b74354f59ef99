#include "tests/support/loaded_plugin.h"

#include <stdexcept>

namespace zelvane::test {

LoadedPlugin::LoadedPlugin(const std::string& idTail, HostExtensions offered)
    : host(offered), instance(library.initFactory(), host, pluginId(idTail)) {
    if (!instance) throw std::runtime_error("no instance of " + idTail);
    if (!instance->init(instance.get())) throw std::runtime_error("init failed for " + idTail);
}

const clap_plugin_params* LoadedPlugin::params() const {
    return instance.extension<clap_plugin_params>(CLAP_EXT_PARAMS);
}

const clap_plugin_audio_ports* LoadedPlugin::audioPorts() const {
    return instance.extension<clap_plugin_audio_ports>(CLAP_EXT_AUDIO_PORTS);
}

const clap_plugin_note_ports* LoadedPlugin::notePorts() const {
    return instance.extension<clap_plugin_note_ports>(CLAP_EXT_NOTE_PORTS);
}

const clap_plugin_latency* LoadedPlugin::latency() const {
    return instance.extension<clap_plugin_latency>(CLAP_EXT_LATENCY);
}

const clap_plugin_tail* LoadedPlugin::tail() const {
    return instance.extension<clap_plugin_tail>(CLAP_EXT_TAIL);
}

const clap_plugin_audio_ports_config* LoadedPlugin::portsConfig() const {
    return instance.extension<clap_plugin_audio_ports_config>(CLAP_EXT_AUDIO_PORTS_CONFIG);
}

} // namespace zelvane::test

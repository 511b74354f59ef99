#pragma once

#include "plugin/clap_abi.h"
#include "tests/support/clap_library.h"
#include "tests/support/clap_plugin_instance.h"
#include "tests/support/clap_test_host.h"

#include <string>

namespace zelvane::test {

// The built library loaded and initialised, a test host, and one instance of
// the effect with that id tail, created and initialised as a DAW does.
struct LoadedPlugin {
    explicit LoadedPlugin(const std::string& idTail, HostExtensions offered = {});

    // The instance's extension tables; null when it offers none.
    const clap_plugin_params* params() const;
    const clap_plugin_audio_ports* audioPorts() const;
    const clap_plugin_note_ports* notePorts() const;
    const clap_plugin_latency* latency() const;
    const clap_plugin_tail* tail() const;
    const clap_plugin_audio_ports_config* portsConfig() const;

    const clap_plugin* plugin() const { return instance.get(); }

    ClapLibrary library;
    TestHost host;
    PluginInstance instance;
};

} // namespace zelvane::test

#pragma once

#include "plugin/clap_abi.h"
#include "plugin/plugin_registry.h"

namespace zelvane {

// The "clap.plugin-factory" handed to hosts: CLAP's function table followed by
// the registry it lists, which the callbacks reach through the table's
// address. One object for the library, built on first use and never freed
// before unload; its callbacks run on any thread (create_plugin on the main
// thread) and allocate only the instances they create.
struct PluginFactory {
    clap_plugin_factory clapFactory;
    const PluginRegistry* registry;

    // The factory of `registry`, built by the first call; every later call
    // returns the same object.
    static const PluginFactory& of(const PluginRegistry& registry);
};

} // namespace zelvane

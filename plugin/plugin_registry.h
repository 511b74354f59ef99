#pragma once

#include "plugin/clap_abi.h"

#include <functional>
#include <initializer_list>
#include <vector>

namespace zelvane {

// Builds one instance pointing at `descriptor` for `host`; null when it cannot.
using PluginConstructor = const clap_plugin* (*)(const clap_plugin_descriptor* descriptor,
                                                 const clap_host* host);

// A registered effect's creator: the constructor bound to its descriptor.
using PluginCreator = std::function<const clap_plugin*(const clap_host*)>;

// The effects this library offers, as three parallel lists (entry i of each
// belongs to effect i). Filled once on the main thread by clap_entry.init and
// read-only afterwards, so the factory reads it from any thread without a lock.
// Hosts and instances keep pointers to descriptors and feature lists: they
// never move once filled. Lives until the library is unloaded.
struct PluginRegistry {
    std::vector<std::vector<const char*>> features; // each ends with a null pointer
    std::vector<clap_plugin_descriptor> descriptors;
    std::vector<PluginCreator> creators;

    // Appends one effect. `id`, `name`, `description` and the features must
    // be static strings.
    void add(const char* id, const char* name, const char* description,
             std::initializer_list<const char*> featureNames, PluginConstructor construct);

    // The instance of the first effect whose id equals `pluginId` exactly, or null.
    const clap_plugin* create(const clap_host* host, const char* pluginId) const;
};

} // namespace zelvane

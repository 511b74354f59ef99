#include "plugin/plugin_factory.h"

#include <type_traits>

namespace zelvane {

namespace {

static_assert(std::is_standard_layout_v<PluginFactory>,
              "callbacks recover the factory from its first member's address");

const PluginRegistry* registryOf(const clap_plugin_factory* factory) {
    if (factory == nullptr) return nullptr;
    return reinterpret_cast<const PluginFactory*>(factory)->registry;
}

std::uint32_t CLAP_ABI getPluginCount(const clap_plugin_factory* factory) noexcept {
    const PluginRegistry* registry = registryOf(factory);
    return registry ? static_cast<std::uint32_t>(registry->creators.size()) : 0;
}

const clap_plugin_descriptor* CLAP_ABI getPluginDescriptor(const clap_plugin_factory* factory,
                                                           std::uint32_t index) noexcept {
    const PluginRegistry* registry = registryOf(factory);
    if (registry == nullptr || index >= registry->descriptors.size()) return nullptr;
    return &registry->descriptors[index];
}

// An instance keeps its host for callbacks, so a missing host or id is refused
// here rather than failing later on the audio thread.
const clap_plugin* CLAP_ABI createPlugin(const clap_plugin_factory* factory, const clap_host* host,
                                         const char* pluginId) noexcept {
    const PluginRegistry* registry = registryOf(factory);
    if (registry == nullptr || host == nullptr || pluginId == nullptr) return nullptr;
    try {
        return registry->create(host, pluginId);
    } catch (...) {
        return nullptr;
    }
}

} // namespace

const PluginFactory& PluginFactory::of(const PluginRegistry& registry) {
    static const PluginFactory factory{
        .clapFactory =
            {
                .get_plugin_count = getPluginCount,
                .get_plugin_descriptor = getPluginDescriptor,
                .create_plugin = createPlugin,
            },
        .registry = &registry,
    };
    return factory;
}

} // namespace zelvane

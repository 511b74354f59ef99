#include "plugin/plugin_registry.h"

#include <cstring>

namespace zelvane {

namespace {

// The web, manual and support addresses: the project publishes none yet, so
// they stay empty (hosts expect an empty string there, never a null pointer).
constexpr char kNoText[] = "";

// Vendor and version shown by hosts for every effect.
constexpr char kVendor[] = "Brindlecove Audio";
constexpr char kVersion[] = "1.0.0";

} // namespace

void PluginRegistry::add(const char* id, const char* name, const char* description,
                         std::initializer_list<const char*> featureNames, PluginConstructor construct) {
    std::vector<const char*>& list = features.emplace_back(featureNames);
    list.push_back(nullptr);

    descriptors.push_back(clap_plugin_descriptor{
        .clap_version = CLAP_VERSION,
        .id = id,
        .name = name,
        .vendor = kVendor,
        .url = kNoText,
        .manual_url = kNoText,
        .support_url = kNoText,
        .version = kVersion,
        .description = description,
        .features = list.data(),
    });

    const std::size_t index = creators.size();
    creators.emplace_back(
        [this, index, construct](const clap_host* host) { return construct(&descriptors[index], host); });
}

const clap_plugin* PluginRegistry::create(const clap_host* host, const char* pluginId) const {
    for (std::size_t i = 0; i < descriptors.size(); ++i) {
        if (std::strcmp(descriptors[i].id, pluginId) == 0) return creators[i](host);
    }
    return nullptr;
}

} // namespace zelvane

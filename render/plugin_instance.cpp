#include "render/plugin_instance.h"

namespace zelvane {

PluginInstance::PluginInstance(const clap_plugin_factory* factory, const clap_host* host,
                               const std::string& id)
    : plugin_(factory ? factory->create_plugin(factory, host, id.c_str()) : nullptr) {}

PluginInstance::~PluginInstance() {
    if (plugin_ != nullptr) plugin_->destroy(plugin_);
}

std::vector<clap_id> PluginInstance::paramIds() const {
    std::vector<clap_id> ids;
    const auto* params = extension<clap_plugin_params>(CLAP_EXT_PARAMS);
    if (params == nullptr) return ids;
    for (std::uint32_t i = 0; i < params->count(plugin_); ++i) {
        clap_param_info info{};
        if (params->get_info(plugin_, i, &info)) ids.push_back(info.id);
    }
    return ids;
}

clap_id PluginInstance::paramIdNamed(const std::string& name) const {
    const auto* params = extension<clap_plugin_params>(CLAP_EXT_PARAMS);
    for (std::uint32_t i = 0; params != nullptr && i < params->count(plugin_); ++i) {
        clap_param_info info{};
        if (params->get_info(plugin_, i, &info) && name == info.name) return info.id;
    }
    return 0;
}

} // namespace zelvane

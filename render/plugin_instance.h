#pragma once

#include "plugin/clap_abi.h"

#include <string>
#include <vector>

namespace zelvane {

// One plug-in instance made through a factory as a host makes it, destroyed
// with this object. Empty (null) when the factory refused to create it.
class PluginInstance {
public:
    PluginInstance(const clap_plugin_factory* factory, const clap_host* host, const std::string& id);
    ~PluginInstance();
    PluginInstance(const PluginInstance&) = delete;
    PluginInstance& operator=(const PluginInstance&) = delete;

    const clap_plugin* get() const { return plugin_; }
    const clap_plugin* operator->() const { return plugin_; }
    explicit operator bool() const { return plugin_ != nullptr; }

    template <class Extension>
    const Extension* extension(const char* id) const {
        return static_cast<const Extension*>(plugin_->get_extension(plugin_, id));
    }

    // The parameters' ids in list order, and the one whose name is `name`
    // (0 when none is).
    std::vector<clap_id> paramIds() const;
    clap_id paramIdNamed(const std::string& name) const;

private:
    const clap_plugin* plugin_;
};

} // namespace zelvane

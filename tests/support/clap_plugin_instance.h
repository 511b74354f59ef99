#pragma once

#include "plugin/clap_abi.h"
#include "render/plugin_instance.h"
#include "tests/support/clap_test_host.h"

#include <string>
#include <vector>

namespace zelvane::test {

// The id tails of the ten effects, in registration order.
extern const std::vector<std::string> kEffectIdTails;

// The full plug-in id of an effect's id tail.
std::string pluginId(const std::string& idTail);

// One plug-in instance made for the test host.
class PluginInstance : public zelvane::PluginInstance {
public:
    PluginInstance(const clap_plugin_factory* factory, const TestHost& host, const std::string& id)
        : zelvane::PluginInstance(factory, host.clapHost(), id) {}
};

} // namespace zelvane::test

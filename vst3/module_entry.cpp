// The VST3 module's exports: GetPluginFactory and the platform's module
// entry points. The factory wraps the CLAP factory of the clap_entry this
// module itself exports, driven as a CLAP host drives it.

#include "plugin/clap_abi.h"
#include "vst3/own_module.h"
#include "vst3/plugin_factory.h"
#include "vst3/vst3_abi.h"

#include <cstring>
#include <mutex>
#include <optional>

#if defined(_WIN32)
#define ZELVANE_VST3_EXPORT __declspec(dllexport)
#else
#define ZELVANE_VST3_EXPORT __attribute__((visibility("default")))
#endif

namespace zelvane::vst3 {

namespace {

std::once_flag factoryMade;
// Lives until the module unloads; instances may hold it until then.
std::optional<Vst3Factory> factory;

// Initialises the CLAP entry and builds the VST3 factory over its factory,
// once; null when the module has no working CLAP entry.
Vst3Factory* makeFactory() noexcept {
    try {
        std::call_once(factoryMade, [] {
            const auto* entry = static_cast<const clap_plugin_entry*>(ownModuleSymbol("clap_entry"));
            if (entry == nullptr || entry->init == nullptr || !entry->init(ownModulePath().c_str())) return;
            const auto* clapFactory =
                static_cast<const clap_plugin_factory*>(entry->get_factory(CLAP_PLUGIN_FACTORY_ID));
            if (clapFactory == nullptr) return;
            factory.emplace(*clapFactory);
        });
    } catch (...) {
        return nullptr;
    }
    return factory ? &*factory : nullptr;
}

bool moduleEntry() noexcept { return true; }

// The factory and instances may outlive this call in a careless host, so
// the CLAP entry stays initialised; its deinit does nothing anyway.
bool moduleExit() noexcept { return true; }

} // namespace

} // namespace zelvane::vst3

extern "C" {

ZELVANE_VST3_EXPORT zelvane::vst3::IPluginFactory* GetPluginFactory() { return zelvane::vst3::makeFactory(); }

#if defined(_WIN32)
ZELVANE_VST3_EXPORT bool InitDll() { return zelvane::vst3::moduleEntry(); }
ZELVANE_VST3_EXPORT bool ExitDll() { return zelvane::vst3::moduleExit(); }
#else
ZELVANE_VST3_EXPORT bool ModuleEntry(void*) { return zelvane::vst3::moduleEntry(); }
ZELVANE_VST3_EXPORT bool ModuleExit() { return zelvane::vst3::moduleExit(); }
#endif
}

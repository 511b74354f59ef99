#include "plugin/gui_registry.h"

#include "editor/platform/reader_writer_lock.h"
#include "plugin/gui_extension.h"

#include <mutex>
#include <shared_mutex>
#include <unordered_map>

namespace zelvane {

namespace {

struct GuiRegistry {
    platform::ReaderWriterLock lock;
    std::unordered_map<const void*, WebviewGuiExtension*> entries;
};

GuiRegistry& guiRegistry() {
    static GuiRegistry registry;
    return registry;
}

} // namespace

void registerGuiExtension(const void* key, WebviewGuiExtension& extension) {
    if (key == nullptr) return;
    GuiRegistry& registry = guiRegistry();
    std::unique_lock hold(registry.lock);
    registry.entries[key] = &extension;
}

WebviewGuiExtension* findGuiExtension(const void* key) noexcept {
    if (key == nullptr) return nullptr;
    GuiRegistry& registry = guiRegistry();
    std::shared_lock hold(registry.lock);
    const auto found = registry.entries.find(key);
    return found != registry.entries.end() ? found->second : nullptr;
}

void unregisterGuiExtension(const WebviewGuiExtension& extension) noexcept {
    GuiRegistry& registry = guiRegistry();
    std::unique_lock hold(registry.lock);
    WebviewGuiExtension* heir = nullptr;
    for (auto& [key, entry] : registry.entries) {
        if (entry != &extension && entry->host == extension.host) heir = entry;
    }
    for (auto at = registry.entries.begin(); at != registry.entries.end();) {
        if (at->second != &extension) {
            ++at;
        } else if (at->first == extension.host && heir != nullptr) {
            at->second = heir;
            ++at;
        } else {
            at = registry.entries.erase(at);
        }
    }
}

} // namespace zelvane

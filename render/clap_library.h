#pragma once

#include "plugin/clap_abi.h"
#include "render/shared_library.h"

#include <string>

namespace zelvane {

// A plug-in library loaded as a host loads it: by path, reached only through
// its exported `clap_entry`. Calls deinit (when init was called) and unloads
// the library when destroyed. Throws std::runtime_error when the library or
// its entry cannot be found.
class ClapLibrary {
public:
    explicit ClapLibrary(const std::string& path);
    ~ClapLibrary();
    ClapLibrary(const ClapLibrary&) = delete;
    ClapLibrary& operator=(const ClapLibrary&) = delete;

    const clap_plugin_entry& entry() const { return *entry_; }

    // Looks up an exported symbol by name; null when there is none.
    void* symbol(const char* name) const;

    // The host's start-up: init with the library's path, then the plug-in
    // factory. Null when init fails or there is no factory.
    const clap_plugin_factory* initFactory();

private:
    std::string path_;
    SharedLibrary library_;
    const clap_plugin_entry* entry_ = nullptr;
    bool initialised_ = false;
};

} // namespace zelvane

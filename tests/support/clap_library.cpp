#include "tests/support/clap_library.h"

#include <stdexcept>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace zelvane::test {

namespace {

void* openLibrary(const std::string& path) {
#if defined(_WIN32)
    return reinterpret_cast<void*>(LoadLibraryA(path.c_str()));
#else
    return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
#endif
}

void* findSymbol(void* handle, const char* name) {
#if defined(_WIN32)
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
#else
    return dlsym(handle, name);
#endif
}

void closeLibrary(void* handle) {
#if defined(_WIN32)
    FreeLibrary(static_cast<HMODULE>(handle));
#else
    dlclose(handle);
#endif
}

std::string loadError() {
#if defined(_WIN32)
    return "error " + std::to_string(GetLastError());
#else
    const char* message = dlerror();
    return message ? message : "unknown error";
#endif
}

} // namespace

const char* builtPluginPath() { return ZELVANE_CLAP_PATH; }

ClapLibrary::ClapLibrary(const std::string& path) : path_(path) {
    handle_ = openLibrary(path);
    if (handle_ == nullptr) throw std::runtime_error("cannot load " + path + ": " + loadError());
    entry_ = static_cast<const clap_plugin_entry*>(findSymbol(handle_, "clap_entry"));
    if (entry_ == nullptr) {
        closeLibrary(handle_);
        throw std::runtime_error(path + " exports no clap_entry");
    }
}

ClapLibrary::~ClapLibrary() {
    if (initialised_) entry_->deinit();
    closeLibrary(handle_);
}

void* ClapLibrary::symbol(const char* name) const { return findSymbol(handle_, name); }

const clap_plugin_factory* ClapLibrary::initFactory() {
    if (!initialised_) {
        if (!entry_->init(path_.c_str())) return nullptr;
        initialised_ = true;
    }
    return static_cast<const clap_plugin_factory*>(entry_->get_factory(CLAP_PLUGIN_FACTORY_ID));
}

} // namespace zelvane::test

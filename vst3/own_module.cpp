#include "vst3/own_module.h"

#if defined(_WIN32)
#include "editor/platform/win32_api.h"
#else
#include <dlfcn.h>
#endif

namespace zelvane::vst3 {

namespace {

// An address inside this module, by which the platform names the module.
void anchor() {}

} // namespace

#if defined(_WIN32)

namespace {

HMODULE ownModule() {
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&anchor), &module);
    return module;
}

} // namespace

std::string ownModulePath() {
    wchar_t path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(ownModule(), path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return {};
    const int bytes =
        WideCharToMultiByte(CP_UTF8, 0, path, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(bytes > 0 ? bytes : 0), '\0');
    if (bytes > 0)
        WideCharToMultiByte(CP_UTF8, 0, path, static_cast<int>(length), text.data(), bytes, nullptr, nullptr);
    return text;
}

void* ownModuleSymbol(const char* name) {
    HMODULE module = ownModule();
    if (module == nullptr) return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(module, name));
}

#else

std::string ownModulePath() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&anchor), &info) == 0 || info.dli_fname == nullptr) return {};
    return info.dli_fname;
}

void* ownModuleSymbol(const char* name) {
    const std::string path = ownModulePath();
    if (path.empty()) return nullptr;
    // The module is loaded (this code runs in it): this only takes a handle.
    void* module = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (module == nullptr) return nullptr;
    void* symbol = dlsym(module, name);
    dlclose(module);
    return symbol;
}

#endif

} // namespace zelvane::vst3

#include "render/shared_library.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include "render/elf_file_check.h"

#include <dlfcn.h>
#include <unistd.h>
#endif

#include <vector>

namespace zelvane {

#if defined(_WIN32)

namespace {

std::wstring wideFromUtf8(const std::string& text) {
    if (text.empty()) return {};
    const int length =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}

std::string utf8FromWide(const std::wstring& wide) {
    if (wide.empty()) return {};
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                           nullptr, nullptr);
    std::string text(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), length, nullptr,
                        nullptr);
    return text;
}

} // namespace

SharedLibrary::SharedLibrary(const std::string& path) {
    handle_ = reinterpret_cast<void*>(LoadLibraryW(wideFromUtf8(path).c_str()));
    if (handle_ == nullptr) error_ = "cannot load " + path + ": error " + std::to_string(GetLastError());
}

SharedLibrary::~SharedLibrary() {
    if (handle_ != nullptr) FreeLibrary(static_cast<HMODULE>(handle_));
}

void* SharedLibrary::symbol(const char* name) const {
    if (handle_ == nullptr) return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

std::string programFolder() {
    // Grows until the whole path fits: Windows paths may pass MAX_PATH.
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return {};
        if (length < buffer.size()) {
            std::wstring program(buffer.data(), length);
            return utf8FromWide(program.substr(0, program.find_last_of(L"\\/") + 1));
        }
        buffer.resize(buffer.size() * 2);
    }
}

#else

SharedLibrary::SharedLibrary(const std::string& path) {
#if defined(__ELF__)
    // The loader maps a file cut short as if whole and dies reading past its end.
    if (const std::string shortfall = elfFileShortfall(path); !shortfall.empty()) {
        error_ = "cannot load " + path + ": " + shortfall;
        return;
    }
#endif
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char* message = dlerror();
        error_ = "cannot load " + path + ": " + (message ? message : "unknown error");
    }
}

SharedLibrary::~SharedLibrary() {
    if (handle_ != nullptr) dlclose(handle_);
}

void* SharedLibrary::symbol(const char* name) const { return handle_ ? dlsym(handle_, name) : nullptr; }

std::string programFolder() {
    // Grows until the whole link target fits.
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) return {};
        if (static_cast<std::size_t>(length) < buffer.size()) {
            const std::string program(buffer.data(), static_cast<std::size_t>(length));
            return program.substr(0, program.find_last_of('/') + 1);
        }
        buffer.resize(buffer.size() * 2);
    }
}

#endif

} // namespace zelvane

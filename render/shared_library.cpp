#include "render/shared_library.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include "render/elf_file_check.h"

#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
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

namespace {

// What a file that is no regular file is, for the one line that refuses it.
std::string kindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a FIFO (named pipe)";
    if (S_ISSOCK(mode)) return "a socket";
    return "a device";
}

// The loader's name for the file open at `descriptor`.
std::string pathThrough(int descriptor) { return "/proc/self/fd/" + std::to_string(descriptor); }

// The loader's message, after the line's own "cannot load PATH: ": the
// loader's name for the file, where it starts with it, is left off.
std::string loaderError(int descriptor) {
    const char* message = dlerror();
    std::string text = message ? message : "unknown error";
    const std::string loaderPath = pathThrough(descriptor);
    // A system without /proc (a bare chroot) offers the loader no way in.
    if (access(loaderPath.c_str(), F_OK) != 0)
        return "it is loaded through " + loaderPath + ", and /proc is not there";
    const std::string named = loaderPath + ": ";
    if (text.starts_with(named)) text.erase(0, named.size());
    return text;
}

// Whether the loader still holds a library by the name of `descriptor`,
// which it would hand back for that name without opening anything.
bool loaderHolds(int descriptor) {
    void* held = dlopen(pathThrough(descriptor).c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (held == nullptr) return false;
    dlclose(held);
    return true;
}

// The descriptors of libraries let go while the loader still held them
// (loaded again through another descriptor): open until it lets them go
// too, so that their numbers, and so the names, never come to stand for
// another file meanwhile. One list for the process, as the loader is one.
class DescriptorsNamingLibraries {
public:
    // Adds `descriptor`, then closes every one the loader no longer holds.
    void letGo(int descriptor) {
        const std::lock_guard lock(mutex_);
        descriptors_.push_back(descriptor);
        std::vector<int> stillNaming;
        for (const int named : descriptors_) {
            if (loaderHolds(named)) {
                stillNaming.push_back(named);
            } else {
                close(named);
            }
        }
        descriptors_ = std::move(stillNaming);
    }

private:
    std::mutex mutex_;
    std::vector<int> descriptors_;
};

DescriptorsNamingLibraries& descriptorsNamingLibraries() {
    // Never destroyed: a library may be let go as the program ends.
    static auto* const descriptors = new DescriptorsNamingLibraries;
    return *descriptors;
}

} // namespace

SharedLibrary::SharedLibrary(const std::string& path) {
    // Opening a FIFO for reading waits for a writer, and a device's open can
    // act on it: neither waits here, nor takes the terminal.
    descriptor_ = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    const int openError = errno;
    struct stat status {};
    // A socket cannot be opened at all: what is at the path names it all the same.
    if (descriptor_ < 0 ? stat(path.c_str(), &status) != 0 || S_ISREG(status.st_mode)
                        : fstat(descriptor_, &status) != 0) {
        error_ = "cannot load " + path + ": " + std::strerror(descriptor_ < 0 ? openError : errno);
        return;
    }
    if (!S_ISREG(status.st_mode)) {
        error_ = "cannot load " + path + ": it is " + kindOf(status.st_mode) + ", not a file";
        return;
    }
#if defined(__ELF__)
    // The loader maps a file cut short as if whole and dies reading past its end.
    if (const std::string shortfall = elfFileShortfall(descriptor_); !shortfall.empty()) {
        error_ = "cannot load " + path + ": " + shortfall;
        return;
    }
#endif
    handle_ = dlopen(pathThrough(descriptor_).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) error_ = "cannot load " + path + ": " + loaderError(descriptor_);
}

SharedLibrary::~SharedLibrary() {
    if (descriptor_ < 0) return;
    if (handle_ == nullptr) {
        close(descriptor_);
        return;
    }
    // The loader may still hold the library, loaded again through another
    // descriptor, under this one's name too; the last to go unloads it, and
    // each name's descriptor is closed then.
    dlclose(handle_);
    descriptorsNamingLibraries().letGo(descriptor_);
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

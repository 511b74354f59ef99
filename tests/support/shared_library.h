#pragma once

#include <string>

namespace zelvane::test {

// A shared library loaded by path the platform's way (dlopen, or LoadLibraryW
// on Windows) and unloaded when this object goes. Loading never throws: a
// failure leaves it unloaded with the reason in error().
class SharedLibrary {
public:
    explicit SharedLibrary(const std::string& path);
    ~SharedLibrary();
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    bool loaded() const { return handle_ != nullptr; }
    const std::string& error() const { return error_; }

    // An exported symbol by name; null when there is none or nothing is loaded.
    void* symbol(const char* name) const;

private:
    void* handle_ = nullptr;
    std::string error_;
};

// Where a file this build produced lies. On Linux the build hands over its
// full path. A Windows build puts every program beside the DLLs it loads (the
// Windows way, and the only one that survives running under Wine, where the
// build's paths mean nothing) and hands over the bare file name, which is
// looked up in the running program's folder.
std::string builtFilePath(const char* fromBuild);

} // namespace zelvane::test

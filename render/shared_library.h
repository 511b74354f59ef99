#pragma once

#include <string>

namespace zelvane {

// A shared library loaded by path the platform's way (dlopen, or LoadLibraryW
// on Windows) and unloaded when this object goes. Loading never throws: a
// failure leaves it unloaded with the reason in error(). On Linux only a
// regular file is loaded, and the very file checked: through the descriptor
// it was checked on, so that a FIFO never blocks the loading and a file put
// at the path meanwhile is never loaded. That descriptor stays open while
// the loader holds the library by its name: past this object where the same
// file was loaded again, until the library is unloaded.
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
#if !defined(_WIN32)
    int descriptor_ = -1; // the file loaded
#endif
};

// The folder of the running program with its trailing separator, where a
// program finds the files installed beside it; empty when it cannot be told.
std::string programFolder();

} // namespace zelvane

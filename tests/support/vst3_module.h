#pragma once

#include "tests/support/shared_library.h"
#include "vst3/vst3_abi.h"

#include <string>

namespace zelvane::test {

// Path of the zelvane.vst3 bundle's library this build produced.
const char* builtVst3Path();

// The bundle's library loaded as a VST3 host loads it: by path, its module
// entry called, its factory taken from GetPluginFactory and asked for
// IPluginFactory2; released and the module exit called when destroyed.
// Throws std::runtime_error when any of that fails.
class Vst3Module {
public:
    explicit Vst3Module(const std::string& path = builtVst3Path());
    ~Vst3Module();
    Vst3Module(const Vst3Module&) = delete;
    Vst3Module& operator=(const Vst3Module&) = delete;

    vst3::IPluginFactory2& factory() const { return *factory_; }
    void* symbol(const char* name) const { return library_.symbol(name); }

    // The class index of the class named `name`; -1 when none is.
    vst3::int32 classNamed(const std::string& name) const;

private:
    SharedLibrary library_;
    vst3::IPluginFactory2* factory_ = nullptr;
};

} // namespace zelvane::test

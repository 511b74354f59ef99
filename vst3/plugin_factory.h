#pragma once

#include "plugin/clap_abi.h"
#include "vst3/vst3_abi.h"

#include <string>
#include <vector>

namespace zelvane::vst3 {

// The VST3 factory over the library's CLAP factory: one audio-module class
// per CLAP descriptor, named as it, with its vendor and version, a class id
// derived from its CLAP id and subcategories from its features. One lives
// for the whole time the module is loaded; counting references keeps hosts
// content and never frees it.
class Vst3Factory final : public IPluginFactory2 {
public:
    explicit Vst3Factory(const clap_plugin_factory& clapFactory);
    Vst3Factory(const Vst3Factory&) = delete;
    Vst3Factory& operator=(const Vst3Factory&) = delete;

    tresult queryInterface(const TUID iid, void** obj) noexcept override;
    uint32 addRef() noexcept override { return 1; }
    uint32 release() noexcept override { return 1; }

    tresult getFactoryInfo(PFactoryInfo* info) noexcept override;
    int32 countClasses() noexcept override;
    tresult getClassInfo(int32 index, PClassInfo* info) noexcept override;
    tresult createInstance(FIDString cid, FIDString iid, void** obj) noexcept override;
    tresult getClassInfo2(int32 index, PClassInfo2* info) noexcept override;

private:
    struct ClassEntry {
        PClassInfo2 info;
        std::string clapId;
    };

    const clap_plugin_factory& clapFactory_;
    std::vector<ClassEntry> classes_;
    PFactoryInfo factoryInfo_{};
};

} // namespace zelvane::vst3

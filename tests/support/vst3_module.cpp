#include "tests/support/vst3_module.h"

#include <stdexcept>

namespace zelvane::test {

namespace {

#if defined(_WIN32)
constexpr const char* kEntryName = "InitDll";
constexpr const char* kExitName = "ExitDll";
using ModuleEntryFunction = bool (*)();
#else
constexpr const char* kEntryName = "ModuleEntry";
constexpr const char* kExitName = "ModuleExit";
using ModuleEntryFunction = bool (*)(void*);
#endif
using ModuleExitFunction = bool (*)();
using GetFactoryFunction = vst3::IPluginFactory* (*)();

} // namespace

const char* builtVst3Path() {
    static const std::string path = builtFilePath(ZELVANE_VST3_PATH);
    return path.c_str();
}

Vst3Module::Vst3Module(const std::string& path) : library_(path) {
    if (!library_.loaded()) throw std::runtime_error(library_.error());
    auto entry = reinterpret_cast<ModuleEntryFunction>(library_.symbol(kEntryName));
    auto getFactory = reinterpret_cast<GetFactoryFunction>(library_.symbol("GetPluginFactory"));
    if (entry == nullptr || getFactory == nullptr) throw std::runtime_error(path + " lacks VST3 exports");
#if defined(_WIN32)
    const bool entered = entry();
#else
    const bool entered = entry(nullptr);
#endif
    if (!entered) throw std::runtime_error(path + ": module entry failed");
    vst3::IPluginFactory* factory = getFactory();
    if (factory == nullptr) throw std::runtime_error(path + ": no factory");
    void* factory2 = nullptr;
    if (factory->queryInterface(vst3::kIPluginFactory2Iid.data(), &factory2) != vst3::kResultOk ||
        factory2 == nullptr)
        throw std::runtime_error(path + ": no IPluginFactory2");
    factory->release();
    factory_ = static_cast<vst3::IPluginFactory2*>(factory2);
}

Vst3Module::~Vst3Module() {
    if (factory_ != nullptr) factory_->release();
    if (auto exit = reinterpret_cast<ModuleExitFunction>(library_.symbol(kExitName))) exit();
}

vst3::int32 Vst3Module::classNamed(const std::string& name) const {
    for (vst3::int32 i = 0; i < factory_->countClasses(); ++i) {
        vst3::PClassInfo2 info{};
        if (factory_->getClassInfo2(i, &info) == vst3::kResultOk && name == info.name) return i;
    }
    return -1;
}

} // namespace zelvane::test

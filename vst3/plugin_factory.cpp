#include "vst3/plugin_factory.h"

#include "vst3/adapter_instance.h"
#include "vst3/class_ids.h"
#include "vst3/subcategories.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace zelvane::vst3 {

namespace {

// Copies text into a fixed field, cut to fit and always terminated.
template <std::size_t N>
void copyText(char (&field)[N], const char* text) {
    std::memset(field, 0, N);
    if (text == nullptr) return;
    std::strncpy(field, text, N - 1);
}

bool sameUid(const char* iid, const Uid& uid) { return std::memcmp(iid, uid.data(), uid.size()) == 0; }

} // namespace

Vst3Factory::Vst3Factory(const clap_plugin_factory& clapFactory) : clapFactory_(clapFactory) {
    const std::uint32_t count = clapFactory.get_plugin_count(&clapFactory);
    for (std::uint32_t i = 0; i < count; ++i) {
        const clap_plugin_descriptor* descriptor = clapFactory.get_plugin_descriptor(&clapFactory, i);
        if (descriptor == nullptr || descriptor->id == nullptr) continue;
        ClassEntry entry{};
        entry.clapId = descriptor->id;
        const Uid cid = classIdOf(entry.clapId);
        std::memcpy(entry.info.cid, cid.data(), cid.size());
        entry.info.cardinality = PClassInfo::kManyInstances;
        copyText(entry.info.category, kVstAudioEffectClass);
        copyText(entry.info.name, descriptor->name);
        entry.info.classFlags = 0; // component and controller are one object
        copyText(entry.info.subCategories, subcategoriesOf(descriptor->features).c_str());
        copyText(entry.info.vendor, descriptor->vendor);
        copyText(entry.info.version, descriptor->version);
        copyText(entry.info.sdkVersion, kVstVersionString);
        if (classes_.empty()) {
            copyText(factoryInfo_.vendor, descriptor->vendor);
            copyText(factoryInfo_.url, descriptor->url);
            copyText(factoryInfo_.email, "");
            factoryInfo_.flags = 0;
        }
        classes_.push_back(entry);
    }
}

tresult Vst3Factory::queryInterface(const TUID iid, void** obj) noexcept {
    if (obj == nullptr) return kInvalidArgument;
    *obj = nullptr;
    if (iid == nullptr) return kInvalidArgument;
    if (!sameUid(iid, kFUnknownIid) && !sameUid(iid, kIPluginFactoryIid) &&
        !sameUid(iid, kIPluginFactory2Iid))
        return kNoInterface;
    *obj = static_cast<IPluginFactory2*>(this);
    return kResultOk;
}

tresult Vst3Factory::getFactoryInfo(PFactoryInfo* info) noexcept {
    if (info == nullptr) return kInvalidArgument;
    *info = factoryInfo_;
    return kResultOk;
}

int32 Vst3Factory::countClasses() noexcept { return static_cast<int32>(classes_.size()); }

tresult Vst3Factory::getClassInfo(int32 index, PClassInfo* info) noexcept {
    if (info == nullptr || index < 0 || static_cast<std::size_t>(index) >= classes_.size())
        return kInvalidArgument;
    const PClassInfo2& full = classes_[static_cast<std::size_t>(index)].info;
    PClassInfo brief{};
    std::memcpy(brief.cid, full.cid, sizeof brief.cid);
    brief.cardinality = full.cardinality;
    std::memcpy(brief.category, full.category, sizeof brief.category);
    std::memcpy(brief.name, full.name, sizeof brief.name);
    *info = brief;
    return kResultOk;
}

tresult Vst3Factory::getClassInfo2(int32 index, PClassInfo2* info) noexcept {
    if (info == nullptr || index < 0 || static_cast<std::size_t>(index) >= classes_.size())
        return kInvalidArgument;
    *info = classes_[static_cast<std::size_t>(index)].info;
    return kResultOk;
}

// A new instance of the class, handed out as the interface asked for.
tresult Vst3Factory::createInstance(FIDString cid, FIDString iid, void** obj) noexcept {
    if (obj == nullptr) return kInvalidArgument;
    *obj = nullptr;
    if (cid == nullptr || iid == nullptr) return kInvalidArgument;
    const auto entry = std::find_if(classes_.begin(), classes_.end(), [cid](const ClassEntry& candidate) {
        return std::memcmp(candidate.info.cid, cid, sizeof candidate.info.cid) == 0;
    });
    if (entry == classes_.end()) return kNoInterface;
    AdapterInstance* instance = nullptr;
    try {
        instance = new AdapterInstance(clapFactory_, entry->clapId);
    } catch (...) {
        return kOutOfMemory;
    }
    const tresult result = instance->queryInterface(iid, obj);
    instance->release(); // the interface handed out holds the only reference
    return result;
}

} // namespace zelvane::vst3

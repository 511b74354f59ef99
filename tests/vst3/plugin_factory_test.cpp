#include "plugin/clap_abi.h"
#include "tests/support/clap_library.h"
#include "tests/support/clap_plugin_instance.h"
#include "tests/support/vst3_instance.h"
#include "tests/support/vst3_module.h"
#include "vst3/class_ids.h"
#include "vst3/vst3_abi.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace zelvane::vst3 {
namespace {

using test::kEffectIdTails;

// What hosts list for each effect, in factory order.
struct ExpectedClass {
    const char* name;
    const char* subCategories;
};
constexpr ExpectedClass kExpected[] = {
    {"Zelvane: Pitch Shifter", "Fx|Pitch Shift"},
    {"Zelvane: Octaver", "Fx|Pitch Shift"},
    {"Zelvane (WIP): Cleanup", "Fx|Restoration"},
    {"Zelvane: Chorus (Spectral)", "Fx|Modulation"},
    {"Zelvane: Chorus (Pitch-Shifter)", "Fx|Modulation"},
    {"Zelvane: Transients", "Fx|Dynamics"},
    {"Zelvane: Swell", "Fx|Dynamics"},
    {"Zelvane (Bespoke Effect Example): Decay Scale", "Fx|Dynamics"},
    {"Zelvane (Bespoke Effect Example): Frequency Snap", "Fx"},
    {"Zelvane (Bespoke Effect Example): Shepard Drop", "Fx|Pitch Shift"},
};

TEST(Vst3Factory, ListsTenAudioModulesNamedAndIdentifiedAsTheClapDescriptors) {
    test::Vst3Module module;
    IPluginFactory2& factory = module.factory();
    ASSERT_EQ(factory.countClasses(), 10);
    PFactoryInfo factoryInfo{};
    ASSERT_EQ(factory.getFactoryInfo(&factoryInfo), kResultOk);
    EXPECT_STREQ(factoryInfo.vendor, "Brindlecove Audio");
    for (int32 i = 0; i < 10; ++i) {
        SCOPED_TRACE(kEffectIdTails[static_cast<std::size_t>(i)]);
        PClassInfo2 info{};
        ASSERT_EQ(factory.getClassInfo2(i, &info), kResultOk);
        EXPECT_STREQ(info.name, kExpected[i].name);
        EXPECT_STREQ(info.category, "Audio Module Class");
        EXPECT_STREQ(info.subCategories, kExpected[i].subCategories);
        EXPECT_STREQ(info.vendor, "Brindlecove Audio");
        EXPECT_STREQ(info.version, "1.0.0");
        EXPECT_EQ(info.cardinality, PClassInfo::kManyInstances);
        const Uid cid = classIdOf(test::pluginId(kEffectIdTails[static_cast<std::size_t>(i)]));
        EXPECT_EQ(std::memcmp(info.cid, cid.data(), 16), 0);

        PClassInfo brief{};
        ASSERT_EQ(factory.getClassInfo(i, &brief), kResultOk);
        EXPECT_EQ(std::memcmp(brief.cid, info.cid, 16), 0);
        EXPECT_STREQ(brief.name, info.name);
        EXPECT_STREQ(brief.category, info.category);
    }
}

// Every effect has the stereo main bus each way; Frequency Snap alone an
// event input for its notes.
TEST(Vst3Factory, InstancesHaveStereoMainBusesAndFrequencySnapANoteInput) {
    test::Vst3Module module;
    for (int32 i = 0; i < 10; ++i) {
        const std::string& tail = kEffectIdTails[static_cast<std::size_t>(i)];
        SCOPED_TRACE(tail);
        test::Vst3Instance instance(module, i);
        IComponent& component = *instance.component;
        for (BusDirection dir : {kInput, kOutput}) {
            ASSERT_EQ(component.getBusCount(kAudio, dir), 1);
            BusInfo bus{};
            ASSERT_EQ(component.getBusInfo(kAudio, dir, 0, bus), kResultOk);
            EXPECT_EQ(bus.channelCount, 2);
            EXPECT_EQ(bus.busType, kMain);
            EXPECT_EQ(bus.direction, dir);
            EXPECT_EQ(bus.name[0], u'm');
            SpeakerArrangement arrangement = 0;
            ASSERT_EQ(instance.processor->getBusArrangement(dir, 0, arrangement), kResultOk);
            EXPECT_EQ(arrangement, kStereo);
        }
        const bool snaps = tail == "frequency-snap";
        EXPECT_EQ(component.getBusCount(kEvent, kInput), snaps ? 1 : 0);
        EXPECT_EQ(component.getBusCount(kEvent, kOutput), 0);
        BusInfo notes{};
        EXPECT_EQ(component.getBusInfo(kEvent, kInput, 0, notes), snaps ? kResultOk : kInvalidArgument);
        EXPECT_EQ(instance.processor->canProcessSampleSize(kSample32), kResultOk);
        EXPECT_EQ(instance.processor->canProcessSampleSize(kSample64), kResultFalse);
    }
}

TEST(Vst3Factory, RefusesBadRequestsWithFailureCodes) {
    test::Vst3Module module;
    IPluginFactory2& factory = module.factory();
    PClassInfo2 info{};
    ASSERT_EQ(factory.getClassInfo2(0, &info), kResultOk);
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(factory.createInstance(nullptr, kIComponentIid.data(), &object), kInvalidArgument);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(factory.createInstance(info.cid, nullptr, &object), kInvalidArgument);
    EXPECT_EQ(factory.createInstance(info.cid, kIComponentIid.data(), nullptr), kInvalidArgument);
    const char unknownClass[16] = {1, 2, 3};
    EXPECT_EQ(factory.createInstance(unknownClass, kIComponentIid.data(), &object), kNoInterface);
    EXPECT_EQ(factory.createInstance(info.cid, kIPlugViewIid.data(), &object), kNoInterface);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(factory.getClassInfo2(10, &info), kInvalidArgument);
    EXPECT_EQ(factory.getClassInfo2(-1, &info), kInvalidArgument);
    EXPECT_EQ(factory.getClassInfo2(0, nullptr), kInvalidArgument);
    EXPECT_EQ(factory.getFactoryInfo(nullptr), kInvalidArgument);
    EXPECT_EQ(factory.queryInterface(kIComponentIid.data(), &object), kNoInterface);

    // One instance answers all its interfaces and refuses others.
    test::Vst3Instance instance(module, 0);
    void* other = nullptr;
    for (const Uid& iid : {kIComponentIid, kIAudioProcessorIid, kIEditControllerIid,
                           kIProcessContextRequirementsIid, kIPluginBaseIid, kFUnknownIid}) {
        ASSERT_EQ(instance.component->queryInterface(iid.data(), &other), kResultOk);
        static_cast<FUnknown*>(other)->release();
    }
    EXPECT_EQ(instance.component->queryInterface(kIPlugViewIid.data(), &other), kNoInterface);
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(instance.component->queryInterface(kIComponentIid.data(), nullptr), kInvalidArgument);
    EXPECT_EQ(instance.component->initialize(nullptr), kResultFalse); // already initialised
}

// The bundle's library exports the VST3 entry points, and the same CLAP
// entry as zelvane.clap, which lists the same effects.
TEST(Vst3Factory, BundleCarriesTheClapEntryAndTheEngineInterface) {
    test::Vst3Module module;
    EXPECT_NE(module.symbol("GetPluginFactory"), nullptr);
    EXPECT_NE(module.symbol("brindlecove_zelvane_engine_float_latencySamples"), nullptr);
    test::ClapLibrary bundle(test::builtVst3Path());
    const clap_plugin_factory* factory = bundle.initFactory();
    ASSERT_NE(factory, nullptr);
    ASSERT_EQ(factory->get_plugin_count(factory), 10u);
    for (std::uint32_t i = 0; i < 10; ++i)
        EXPECT_EQ(factory->get_plugin_descriptor(factory, i)->id, test::pluginId(kEffectIdTails[i]));
}

} // namespace
} // namespace zelvane::vst3

#include "plugin/clap_abi.h"
#include "tests/support/clap_library.h"
#include "tests/support/clap_test_host.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zelvane {
namespace {

constexpr char kIdPrefix[] = "com.brindlecove.zelvane.";

struct ListedEffect {
    const char* idTail;
    const char* name;
    std::vector<std::string> features;
};

// Hosts save projects under these ids, show these names and file the
// effects in their browsers by these features: pinned.
const std::vector<ListedEffect> kListedEffects = {
    {"pitch-shifter-layer1", "Zelvane: Pitch Shifter", {"audio-effect", "pitch-shifter", "stereo", "mono"}},
    {"octaver", "Zelvane: Octaver", {"audio-effect", "pitch-shifter", "stereo", "mono"}},
    {"cleanup", "Zelvane (WIP): Cleanup", {"audio-effect", "restoration", "stereo", "mono"}},
    {"chorus", "Zelvane: Chorus (Spectral)", {"audio-effect", "chorus", "stereo", "mono"}},
    {"chorus-detune", "Zelvane: Chorus (Pitch-Shifter)", {"audio-effect", "chorus", "stereo", "mono"}},
    {"transients", "Zelvane: Transients", {"audio-effect", "transient-shaper", "stereo", "mono"}},
    {"swell", "Zelvane: Swell", {"audio-effect", "transient-shaper", "stereo", "mono"}},
    {"decay-scale",
     "Zelvane (Bespoke Effect Example): Decay Scale",
     {"audio-effect", "transient-shaper", "stereo", "mono"}},
    {"frequency-snap",
     "Zelvane (Bespoke Effect Example): Frequency Snap",
     {"audio-effect", "pitch-correction", "stereo", "mono"}},
    {"shepard-drop",
     "Zelvane (Bespoke Effect Example): Shepard Drop",
     {"audio-effect", "pitch-shifter", "stereo", "mono"}},
};

// A host's browser shows the description as one line of text.
bool isOneSentence(const std::string& text) {
    return text.size() > 20 && text.size() < 200 && text.back() == '.' &&
           text.find(". ") == std::string::npos && text.find('\n') == std::string::npos;
}

std::string idOf(const ListedEffect& effect) { return std::string(kIdPrefix) + effect.idTail; }

class Entry : public ::testing::Test {
protected:
    test::ClapLibrary library;
    const clap_plugin_factory* factory = library.initFactory();
};

TEST_F(Entry, FactoryListsTheTenEffectsInRegistrationOrder) {
    ASSERT_NE(factory, nullptr);
    ASSERT_EQ(factory->get_plugin_count(factory), kListedEffects.size());
    for (std::uint32_t i = 0; i < kListedEffects.size(); ++i) {
        SCOPED_TRACE(kListedEffects[i].name);
        const clap_plugin_descriptor* descriptor = factory->get_plugin_descriptor(factory, i);
        ASSERT_NE(descriptor, nullptr);
        EXPECT_EQ(descriptor->clap_version.major, 1u);
        EXPECT_EQ(descriptor->clap_version.minor, 2u);
        EXPECT_EQ(descriptor->clap_version.revision, 7u);
        EXPECT_EQ(descriptor->id, idOf(kListedEffects[i]));
        EXPECT_EQ(descriptor->name, std::string(kListedEffects[i].name));
        EXPECT_EQ(descriptor->vendor, std::string("Brindlecove Audio"));
        EXPECT_EQ(descriptor->version, std::string("1.0.0"));
        // Hosts read these as strings: empty, never null. No address is
        // published yet.
        for (const char* text : {descriptor->url, descriptor->manual_url, descriptor->support_url}) {
            ASSERT_NE(text, nullptr);
            EXPECT_STREQ(text, "");
        }
        ASSERT_NE(descriptor->description, nullptr);
        EXPECT_TRUE(isOneSentence(descriptor->description)) << descriptor->description;
        std::vector<std::string> features;
        for (const char* const* feature = descriptor->features; *feature != nullptr; ++feature)
            features.emplace_back(*feature);
        EXPECT_EQ(features, kListedEffects[i].features);
    }
}

TEST_F(Entry, DescriptorIndexPastTheListGivesNull) {
    ASSERT_NE(factory, nullptr);
    for (std::uint32_t index : {10u, 4294967295u})
        EXPECT_EQ(factory->get_plugin_descriptor(factory, index), nullptr) << index;
}

TEST_F(Entry, GetFactoryAnswersExactlyThePluginFactoryId) {
    ASSERT_NE(factory, nullptr);
    const clap_plugin_entry& entry = library.entry();
    EXPECT_EQ(entry.get_factory("clap.plugin-factory"), factory);
    for (const char* id : {"clap.plugin-factory ", "clap.plugin-factor", "CLAP.PLUGIN-FACTORY", "",
                           "clap.preset-discovery-factory/2"})
        EXPECT_EQ(entry.get_factory(id), nullptr) << '"' << id << '"';
    EXPECT_EQ(entry.get_factory(nullptr), nullptr);
}

TEST_F(Entry, RepeatedInitKeepsTheListAndEveryDescriptorAddress) {
    ASSERT_NE(factory, nullptr);
    std::vector<const clap_plugin_descriptor*> before;
    for (std::uint32_t i = 0; i < factory->get_plugin_count(factory); ++i)
        before.push_back(factory->get_plugin_descriptor(factory, i));

    const clap_plugin_entry& entry = library.entry();
    EXPECT_TRUE(entry.init(test::builtPluginPath()));
    entry.deinit();
    EXPECT_TRUE(entry.init(nullptr));

    ASSERT_EQ(factory->get_plugin_count(factory), before.size());
    for (std::uint32_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(factory->get_plugin_descriptor(factory, i), before[i]);
}

TEST_F(Entry, CreatePluginRefusesIdsThatMatchNoDescriptorExactly) {
    ASSERT_NE(factory, nullptr);
    test::TestHost host;
    const std::string octaver = idOf(kListedEffects[1]);
    const std::string refused[] = {
        octaver.substr(0, octaver.size() - 1), // truncated
        octaver + "x",                         // extended
        octaver + " ",                         // trailing space
        "com.brindlecove.zelvane.Octaver",     // letter case
        "org.brindlecove.zelvane.octaver",     // another maker's prefix
        "octaver",                             // tail alone
        "",
    };
    for (const std::string& id : refused)
        EXPECT_EQ(factory->create_plugin(factory, host.clapHost(), id.c_str()), nullptr) << id;
    EXPECT_EQ(factory->create_plugin(factory, host.clapHost(), nullptr), nullptr);
    EXPECT_EQ(factory->create_plugin(factory, nullptr, octaver.c_str()), nullptr);
    EXPECT_TRUE(host.requests.empty());
}

TEST(EntryBeforeInit, FactoryListsNothingAndCreatesNothing) {
    test::ClapLibrary library;
    const auto* factory =
        static_cast<const clap_plugin_factory*>(library.entry().get_factory(CLAP_PLUGIN_FACTORY_ID));
    ASSERT_NE(factory, nullptr);
    test::TestHost host;
    EXPECT_EQ(factory->get_plugin_count(factory), 0u);
    EXPECT_EQ(factory->get_plugin_descriptor(factory, 0), nullptr);
    EXPECT_EQ(factory->create_plugin(factory, host.clapHost(), (std::string(kIdPrefix) + "octaver").c_str()),
              nullptr);
}

} // namespace
} // namespace zelvane

#include "plugin/clap_abi.h"
#include "tests/support/clap_library.h"
#include "tests/support/clap_plugin_instance.h"
#include "tests/support/clap_test_host.h"
#include "tests/support/loaded_plugin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>

namespace zelvane {
namespace {

using test::kEffectIdTails;

TEST(PluginInstance, EveryEffectIsCreatedWithItsDescriptorAndInitialised) {
    test::ClapLibrary library;
    const clap_plugin_factory* factory = library.initFactory();
    ASSERT_NE(factory, nullptr);
    test::TestHost host;
    for (std::uint32_t i = 0; i < kEffectIdTails.size(); ++i) {
        SCOPED_TRACE(kEffectIdTails[i]);
        test::PluginInstance first(factory, host, test::pluginId(kEffectIdTails[i]));
        test::PluginInstance second(factory, host, test::pluginId(kEffectIdTails[i]));
        ASSERT_TRUE(first);
        ASSERT_TRUE(second);
        EXPECT_NE(first.get(), second.get());
        EXPECT_EQ(first->desc, factory->get_plugin_descriptor(factory, i));
        EXPECT_TRUE(first->init(first.get()));
    }
    // Creation asks the host nothing; init asks only for extensions.
    EXPECT_TRUE(host.requests.empty());
    for (const char* id : {CLAP_EXT_PARAMS, CLAP_EXT_LATENCY})
        EXPECT_NE(std::find(host.extensionQueries.begin(), host.extensionQueries.end(), id),
                  host.extensionQueries.end())
            << id;
}

TEST(PluginInstance, InitSucceedsOnAHostWithoutExtensions) {
    test::LoadedPlugin loaded("octaver", {.params = false, .latency = false, .webview = false});
    EXPECT_FALSE(loaded.host.extensionQueries.empty());
}

TEST(PluginInstance, AnswersExactlyItsExtensionIds) {
    test::LoadedPlugin a("swell");
    test::LoadedPlugin b("swell");
    for (const char* id :
         {CLAP_EXT_PARAMS, CLAP_EXT_AUDIO_PORTS, CLAP_EXT_NOTE_PORTS, CLAP_EXT_LATENCY,
          CLAP_EXT_STATE_CONTEXT, CLAP_EXT_REMOTE_CONTROLS, CLAP_EXT_AUDIO_PORTS_CONFIG, CLAP_EXT_TAIL}) {
        EXPECT_NE(a.instance.extension<void>(id), nullptr) << id;
        EXPECT_EQ(a.instance.extension<void>(id), b.instance.extension<void>(id)) << id;
    }
    for (const char* id : {"clap.params ", "clap.param", "clap.guix", "CLAP.PARAMS", ""})
        EXPECT_EQ(a.instance.extension<void>(id), nullptr) << '"' << id << '"';
    EXPECT_EQ(a.instance->get_extension(a.plugin(), nullptr), nullptr);
}

// Hosts ask by these exact texts, the draft's id from hosts older than
// CLAP 1.2 among them.
TEST(PluginInstance, AnswersTheExtensionIdsHostsAskFor) {
    test::LoadedPlugin loaded("pitch-shifter-layer1");
    for (const char* id : {"clap.tail", "clap.remote-controls/2", "clap.remote-controls.draft/2",
                           "clap.audio-ports-config", "clap.state-context/2"})
        EXPECT_NE(loaded.instance.extension<void>(id), nullptr) << id;
}

TEST(PluginInstance, ProcessingNeedsASuccessfulActivation) {
    test::LoadedPlugin loaded("decay-scale");
    const clap_plugin* plugin = loaded.plugin();
    EXPECT_FALSE(plugin->start_processing(plugin));
    plugin->reset(plugin); // nothing to reset yet

    EXPECT_FALSE(plugin->activate(plugin, 0.0, 1, 512));
    EXPECT_FALSE(plugin->activate(plugin, -48000.0, 1, 512));
    EXPECT_FALSE(plugin->activate(plugin, std::numeric_limits<double>::quiet_NaN(), 1, 512));
    EXPECT_FALSE(plugin->start_processing(plugin));

    ASSERT_TRUE(plugin->activate(plugin, 48000.0, 1, 512));
    EXPECT_TRUE(plugin->start_processing(plugin));
    plugin->reset(plugin);
    plugin->stop_processing(plugin);
    plugin->deactivate(plugin);

    // Reactivation at another rate, and an instance destroyed while active.
    ASSERT_TRUE(plugin->activate(plugin, 44100.0, 1, 256));
    EXPECT_TRUE(plugin->start_processing(plugin));
}

} // namespace
} // namespace zelvane

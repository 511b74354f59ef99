#include "plugin/clap_abi.h"
#include "tests/support/clap_audio_block.h"
#include "tests/support/clap_plugin_instance.h"
#include "tests/support/clap_streams.h"
#include "tests/support/loaded_plugin.h"
#include "tests/support/random_signal.h"
#include "tests/support/signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace zelvane {
namespace {

using test::kEffectIdTails;
using test::rms;

constexpr clap_id kStereo = 2;
constexpr clap_id kMono = 1;

std::uint32_t portChannels(const test::LoadedPlugin& loaded, bool isInput) {
    clap_audio_port_info info{};
    EXPECT_EQ(loaded.audioPorts()->count(loaded.plugin(), isInput), 1u);
    EXPECT_TRUE(loaded.audioPorts()->get(loaded.plugin(), 0, isInput, &info));
    EXPECT_EQ(info.port_type, nullptr) << "only the configurations name a layout";
    return info.channel_count;
}

TEST(PluginPortsConfig, OffersStereoFirstThenMono) {
    test::LoadedPlugin loaded("swell");
    const clap_plugin_audio_ports_config* configs = loaded.portsConfig();
    ASSERT_NE(configs, nullptr);
    ASSERT_EQ(configs->count(loaded.plugin()), 2u);
    const struct {
        clap_id id;
        const char* name;
        std::uint32_t channels;
        const char* portType;
    } expected[] = {{kStereo, "Stereo", 2, "stereo"}, {kMono, "Mono", 1, "mono"}};
    for (std::uint32_t i = 0; i < 2; ++i) {
        clap_audio_ports_config config;
        std::memset(&config, 0x55, sizeof config);
        ASSERT_TRUE(configs->get(loaded.plugin(), i, &config));
        EXPECT_EQ(config.id, expected[i].id);
        EXPECT_STREQ(config.name, expected[i].name);
        EXPECT_EQ(config.name[CLAP_NAME_SIZE - 1], '\0');
        EXPECT_EQ(config.input_port_count, 1u);
        EXPECT_EQ(config.output_port_count, 1u);
        EXPECT_TRUE(config.has_main_input);
        EXPECT_TRUE(config.has_main_output);
        EXPECT_EQ(config.main_input_channel_count, expected[i].channels);
        EXPECT_EQ(config.main_output_channel_count, expected[i].channels);
        ASSERT_NE(config.main_input_port_type, nullptr);
        ASSERT_NE(config.main_output_port_type, nullptr);
        EXPECT_STREQ(config.main_input_port_type, expected[i].portType);
        EXPECT_STREQ(config.main_output_port_type, expected[i].portType);
    }
    clap_audio_ports_config untouched{};
    untouched.id = 77;
    EXPECT_FALSE(configs->get(loaded.plugin(), 2, &untouched));
    EXPECT_EQ(untouched.id, 77u);
    EXPECT_FALSE(configs->get(loaded.plugin(), 0, nullptr));
}

// The ports follow the chosen layout; a layout is chosen only while the
// instance is inactive, and only one that exists.
TEST(PluginPortsConfig, SelectingChangesThePortsOnlyWhileInactive) {
    test::LoadedPlugin loaded("transients");
    const clap_plugin* plugin = loaded.plugin();
    const clap_plugin_audio_ports_config* configs = loaded.portsConfig();
    EXPECT_EQ(portChannels(loaded, true), 2u);

    ASSERT_TRUE(configs->select(plugin, kMono));
    EXPECT_EQ(portChannels(loaded, true), 1u);
    EXPECT_EQ(portChannels(loaded, false), 1u);
    for (clap_id unknown : {0u, 3u, CLAP_INVALID_ID}) EXPECT_FALSE(configs->select(plugin, unknown));
    EXPECT_EQ(portChannels(loaded, true), 1u);

    ASSERT_TRUE(plugin->activate(plugin, 48000.0, 1, 256));
    EXPECT_FALSE(configs->select(plugin, kStereo));
    EXPECT_EQ(portChannels(loaded, true), 1u);
    plugin->deactivate(plugin);
    ASSERT_TRUE(configs->select(plugin, kStereo));
    EXPECT_EQ(portChannels(loaded, true), 2u);
    EXPECT_EQ(portChannels(loaded, false), 2u);
}

// Channel 0 of `channels`, rendered from the same signal in every channel,
// in host blocks of 256.
std::vector<float> renderFirstChannel(const test::LoadedPlugin& loaded, std::uint32_t channels,
                                      const std::vector<float>& input) {
    constexpr std::uint32_t kFrames = 256;
    std::vector<float> output;
    for (std::size_t start = 0; start < input.size(); start += kFrames) {
        test::AudioBlock block(channels, kFrames);
        block.setInput(std::vector<float>(
            input.begin() + static_cast<std::ptrdiff_t>(start),
            input.begin() + static_cast<std::ptrdiff_t>(std::min(input.size(), start + kFrames))));
        loaded.instance->process(loaded.plugin(), &block.process(nullptr, nullptr));
        EXPECT_TRUE(block.guardsIntact());
        output.insert(output.end(), block.output(0), block.output(0) + kFrames);
    }
    return output;
}

// On a mono track every effect runs mono-in mono-out with the latency and
// tail it has in stereo, and gives what the left channel gives for the same signal on
// both channels of a stereo track. Chorus (Spectral) draws its modulation at
// random per instance, so only its level can agree.
TEST(PluginPortsConfig, MonoGivesTheLeftChannelOfDualMonoStereo) {
    const std::vector<float> input = test::randomSamples(48000 / 2, 11);
    for (const std::string& tail : kEffectIdTails) {
        SCOPED_TRACE(tail);
        test::LoadedPlugin stereo(tail);
        test::LoadedPlugin mono(tail);
        ASSERT_TRUE(mono.portsConfig()->select(mono.plugin(), kMono));
        ASSERT_TRUE(stereo.instance->activate(stereo.plugin(), 48000.0, 1, 256));
        ASSERT_TRUE(mono.instance->activate(mono.plugin(), 48000.0, 1, 256));
        EXPECT_EQ(portChannels(mono, true), 1u);
        EXPECT_EQ(mono.latency()->get(mono.plugin()), stereo.latency()->get(stereo.plugin()));
        EXPECT_EQ(mono.tail()->get(mono.plugin()), stereo.tail()->get(stereo.plugin()));

        const std::vector<float> left = renderFirstChannel(stereo, 2, input);
        const std::vector<float> alone = renderFirstChannel(mono, 1, input);
        ASSERT_GT(rms(left), 1e-3);
        if (tail == "chorus") {
            EXPECT_NEAR(rms(alone) / rms(left), 1.0, 0.1);
            continue;
        }
        double worst = 0.0;
        for (std::size_t i = 0; i < left.size(); ++i)
            worst = std::max(worst, double(std::fabs(alone[i] - left[i])));
        EXPECT_LE(worst, 1e-5 * rms(left)) << "largest difference " << worst;
    }
}

// The saved document holds parameters only: the layout is the host's.
TEST(PluginPortsConfig, SavedStateIsTheSameInMonoAndStereo) {
    test::LoadedPlugin stereo("pitch-shifter-layer1");
    test::LoadedPlugin mono("pitch-shifter-layer1");
    ASSERT_TRUE(mono.portsConfig()->select(mono.plugin(), kMono));
    ASSERT_TRUE(mono.instance->activate(mono.plugin(), 48000.0, 1, 256));
    const auto* state = stereo.instance.extension<clap_plugin_state>(CLAP_EXT_STATE);
    test::OutputStream fromStereo;
    test::OutputStream fromMono;
    ASSERT_TRUE(state->save(stereo.plugin(), fromStereo.stream()));
    ASSERT_TRUE(state->save(mono.plugin(), fromMono.stream()));
    EXPECT_EQ(fromMono.bytes, fromStereo.bytes);
}

} // namespace
} // namespace zelvane

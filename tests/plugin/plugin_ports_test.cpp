#include "plugin/clap_abi.h"
#include "tests/support/clap_audio_block.h"
#include "tests/support/clap_event_lists.h"
#include "tests/support/clap_plugin_instance.h"
#include "tests/support/loaded_plugin.h"
#include "tests/support/signals.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace zelvane {
namespace {

using test::HostRequest;
using test::kEffectIdTails;

constexpr clap_id kLatencyMsId = 0x06A04C69;
// The default 10 ms block at 48 kHz.
constexpr std::uint32_t kDefaultLatencyAt48k = 480;

TEST(PluginPorts, ListingBeforeActivationConfiguresTheDefaultStereoPorts) {
    test::LoadedPlugin loaded("chorus");
    const clap_plugin* plugin = loaded.plugin();
    const clap_plugin_audio_ports* ports = loaded.audioPorts();

    clap_audio_port_info info{};
    EXPECT_FALSE(ports->get(plugin, 0, true, &info)); // nothing configured yet
    EXPECT_EQ(loaded.latency()->get(plugin), 0u);

    EXPECT_EQ(ports->count(plugin, true), 1u);
    EXPECT_EQ(ports->count(plugin, false), 1u);
    for (bool isInput : {true, false}) {
        std::memset(&info, 0x55, sizeof info);
        ASSERT_TRUE(ports->get(plugin, 0, isInput, &info));
        EXPECT_EQ(info.id, isInput ? 0x1000000u : 0x2000000u);
        EXPECT_STREQ(info.name, "main");
        EXPECT_EQ(info.name[CLAP_NAME_SIZE - 1], '\0'); // zero-filled to the end
        EXPECT_EQ(info.flags, CLAP_AUDIO_PORT_IS_MAIN);
        EXPECT_EQ(info.channel_count, 2u);
        EXPECT_EQ(info.port_type, nullptr);
        EXPECT_EQ(info.in_place_pair, CLAP_INVALID_ID);

        clap_audio_port_info untouched{};
        untouched.id = 9;
        EXPECT_FALSE(ports->get(plugin, 1, isInput, &untouched));
        EXPECT_EQ(untouched.id, 9u);
    }
    EXPECT_EQ(loaded.latency()->get(plugin), kDefaultLatencyAt48k);
}

TEST(PluginPorts, OnlyFrequencySnapHasANoteInput) {
    for (const std::string& tail : kEffectIdTails) {
        SCOPED_TRACE(tail);
        test::LoadedPlugin loaded(tail);
        const clap_plugin* plugin = loaded.plugin();
        const clap_plugin_note_ports* ports = loaded.notePorts();
        ASSERT_NE(ports, nullptr);
        const bool playsNotes = tail == "frequency-snap";
        EXPECT_EQ(ports->count(plugin, true), playsNotes ? 1u : 0u);
        EXPECT_EQ(ports->count(plugin, false), 0u);

        clap_note_port_info info{};
        EXPECT_EQ(ports->get(plugin, 0, true, &info), playsNotes);
        EXPECT_FALSE(ports->get(plugin, 1, true, &info));
        EXPECT_FALSE(ports->get(plugin, 0, false, &info));
        if (!playsNotes) continue;
        EXPECT_EQ(info.id, 0xc0deba55u);
        EXPECT_EQ(info.supported_dialects, 7u);
        EXPECT_EQ(info.preferred_dialect, CLAP_NOTE_DIALECT_CLAP);
        EXPECT_STREQ(info.name, "notes");
    }
}

// Frequency Snap pulls a tone towards the notes it is played: a held note
// changes its output, the same whether it came as a CLAP or a MIDI note, and
// a note-off of either kind ends it.
TEST(PluginNotes, FrequencySnapPlaysClapAndMidiNotesAlike) {
    constexpr std::uint32_t kFrames = 8192;
    const std::vector<float> tone = test::sine(kFrames, 300.0, 48000.0);
    auto render = [&](std::vector<const test::InputEvents*> blocks) {
        test::LoadedPlugin loaded("frequency-snap");
        EXPECT_TRUE(loaded.instance->activate(loaded.plugin(), 48000.0, 1, kFrames));
        std::vector<float> output;
        for (const test::InputEvents* events : blocks) {
            test::AudioBlock block(2, kFrames);
            block.setInput(tone);
            loaded.instance->process(loaded.plugin(),
                                     &block.process(events ? events->list() : nullptr, nullptr));
            output.insert(output.end(), block.output(0), block.output(0) + kFrames);
        }
        return output;
    };
    test::InputEvents clapOn, midiOn, clapOff, midiOff;
    clapOn.push(test::noteEvent(CLAP_EVENT_NOTE_ON, 0, -1, 0, 60, 1.0));
    midiOn.push(test::midiEvent(0, 0x90, 60, 127));
    clapOff.push(test::noteEvent(CLAP_EVENT_NOTE_OFF, 0, -1, 0, 60, 0.0));
    midiOff.push(test::midiEvent(0, 0x80, 60, 0));

    const std::vector<float> silentNotes = render({nullptr, nullptr, nullptr});
    const std::vector<float> clapPlayed = render({&clapOn, nullptr, nullptr});
    EXPECT_NE(clapPlayed, silentNotes);
    EXPECT_EQ(render({&midiOn, nullptr, nullptr}), clapPlayed);
    EXPECT_EQ(render({&clapOn, &midiOff, nullptr}), render({&midiOn, &clapOff, nullptr}));
    EXPECT_NE(render({&clapOn, &midiOff, nullptr}), clapPlayed);
}

TEST(PluginLatency, IsTheEngineLatencyAfterActivation) {
    for (const std::string& tail : kEffectIdTails) {
        test::LoadedPlugin loaded(tail);
        ASSERT_TRUE(loaded.instance->activate(loaded.plugin(), 48000.0, 1, 256));
        EXPECT_EQ(loaded.latency()->get(loaded.plugin()), kDefaultLatencyAt48k) << tail;
    }
}

TEST(PluginLatency, FollowsTheRateOfEachActivation) {
    test::LoadedPlugin loaded("octaver");
    const clap_plugin* plugin = loaded.plugin();
    // The default 10 ms analysis block in samples, rounded.
    const std::pair<double, std::uint32_t> rates[] = {{48000.0, 480}, {96000.0, 960}, {22050.0, 221}};
    for (const auto& [rate, latency] : rates) {
        ASSERT_TRUE(plugin->activate(plugin, rate, 1, 512));
        EXPECT_EQ(loaded.latency()->get(plugin), latency) << rate;
        test::AudioBlock block(2, 512);
        block.setInput(test::sine(512, 440.0, rate));
        EXPECT_EQ(plugin->process(plugin, &block.process(nullptr, nullptr)), CLAP_PROCESS_CONTINUE);
        EXPECT_TRUE(block.outputsFinite());
        plugin->deactivate(plugin);
    }
}

// CLAP lets latency change only while the instance is inactive: a change
// from automation asks the host to restart, and the next activation reports it.
TEST(PluginLatency, AChangeWhileActiveAsksOnceForARestartAndIsReportedAtReactivation) {
    test::LoadedPlugin loaded("pitch-shifter-layer1");
    const clap_plugin* plugin = loaded.plugin();
    ASSERT_TRUE(plugin->activate(plugin, 48000.0, 1, 256));
    ASSERT_TRUE(plugin->start_processing(plugin));

    test::InputEvents longer;
    longer.push(test::paramValueEvent(0, kLatencyMsId, 1.0));
    for (int b = 0; b < 3; ++b) {
        test::AudioBlock block(2, 256);
        plugin->process(plugin, &block.process(b == 0 ? longer.list() : nullptr, nullptr));
    }
    EXPECT_EQ(loaded.host.count(HostRequest::Restart), 1u);
    EXPECT_EQ(loaded.host.count(HostRequest::LatencyChanged), 0u);
    const std::uint32_t changed = loaded.latency()->get(plugin);
    EXPECT_GT(changed, kDefaultLatencyAt48k);

    plugin->stop_processing(plugin);
    plugin->deactivate(plugin);
    ASSERT_TRUE(plugin->activate(plugin, 48000.0, 1, 128));
    EXPECT_EQ(loaded.host.count(HostRequest::LatencyChanged), 1u);
    EXPECT_EQ(loaded.latency()->get(plugin), changed);

    test::AudioBlock block(2, 128);
    plugin->process(plugin, &block.process(nullptr, nullptr));
    EXPECT_EQ(loaded.host.count(HostRequest::Restart), 1u);
}

} // namespace
} // namespace zelvane

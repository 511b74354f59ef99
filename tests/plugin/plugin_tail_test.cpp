#include "params/registries.h"
#include "plugin/clap_abi.h"
#include "tests/support/clap_audio_block.h"
#include "tests/support/clap_event_lists.h"
#include "tests/support/clap_plugin_instance.h"
#include "tests/support/loaded_plugin.h"
#include "tests/support/shaped_signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace zelvane {
namespace {

using test::HostRequest;

constexpr std::uint32_t kFrames = 512;

// A parameter by its block (null at the top level) and key, at a host value.
struct Setting {
    const char* block;
    const char* key;
    double hostValue;

    clap_id id() const {
        std::uint32_t state = kCrc32Initial;
        if (block != nullptr) state = crc32Update(state, block, true);
        return ~crc32Update(state, key, true);
    }
};

void applySettings(const test::LoadedPlugin& loaded, const std::vector<Setting>& settings) {
    const std::vector<clap_id> ids = loaded.instance.paramIds();
    test::InputEvents events;
    for (const Setting& setting : settings) {
        ASSERT_NE(std::find(ids.begin(), ids.end(), setting.id()), ids.end()) << setting.key;
        events.push(test::paramValueEvent(0, setting.id(), setting.hostValue));
    }
    loaded.params()->flush(loaded.plugin(), events.list(), nullptr);
}

struct TailCase {
    const char* tail;
    std::vector<Setting> settings;
};

// Each effect at its defaults, then the settings that hold sound longest:
// the slowest decays, followers and envelopes, the largest gains, and the
// engine's longest, finest and most overlapped frames.
std::vector<TailCase> tailCases() {
    std::vector<TailCase> cases;
    for (const std::string& tail : test::kEffectIdTails) cases.push_back({tail.c_str(), {}});
    const std::vector<Setting> longestEngine = {{"engineConfig", "latencyMs", 1.0},
                                                {"engineConfig", "overlap", 1.0},
                                                {"engineConfig", "resolution", 1.0}};
    cases.push_back(
        {"decay-scale", {{"decay", "rt20", 1.0}, {"decay", "factor", 0.0}, {"decay", "rangeDb", 1.0}}});
    cases.push_back({"swell", {{"swell", "time", 1.0}, {"swell", "autoGain", 1.0}, {"swell", "focus", 0.0}}});
    cases.push_back({"transients", {{"gains", "sustain", 1.0}, {"envelopeConfig", "periodMs", 1.0}}});
    cases.push_back({"octaver", {{"octaves", "gainD2", 1.0}, {nullptr, "mix", 1.0}}});
    cases.push_back({"decay-scale", longestEngine});
    cases.push_back({"chorus-detune", longestEngine});
    return cases;
}

// The index of the last output sample that is not exactly zero, or -1.
long lastSound(const test::LoadedPlugin& loaded, const std::vector<float>& input) {
    long last = -1;
    for (std::size_t start = 0; start < input.size(); start += kFrames) {
        test::AudioBlock block(2, kFrames);
        block.setInput(std::vector<float>(
            input.begin() + static_cast<std::ptrdiff_t>(start),
            input.begin() + static_cast<std::ptrdiff_t>(std::min(input.size(), start + kFrames))));
        loaded.instance->process(loaded.plugin(), &block.process(nullptr, nullptr));
        const std::vector<float> samples = block.outputSamples();
        for (std::size_t i = 0; i < samples.size(); ++i) {
            if (samples[i] != 0.0f) last = std::max(last, long(start + i % kFrames));
        }
    }
    return last;
}

// A full-scale burst of noise over the lowest notes, then silence: after
// the input's last sample the output is sound for no longer than the tail
// the host reads, which covers at least the latency.
TEST(PluginTail, OutputEndsWithinTheReportedTail) {
    constexpr std::size_t kBurst = 12000;
    for (const TailCase& tailCase : tailCases()) {
        SCOPED_TRACE(std::string(tailCase.tail) + " with " + std::to_string(tailCase.settings.size()) +
                     " settings");
        test::LoadedPlugin loaded(tailCase.tail);
        applySettings(loaded, tailCase.settings);
        ASSERT_TRUE(loaded.instance->activate(loaded.plugin(), 48000.0, 1, kFrames));
        const std::uint32_t tail = loaded.tail()->get(loaded.plugin());
        ASSERT_GE(tail, loaded.latency()->get(loaded.plugin()));
        ASSERT_LT(tail, 48000u * 10);

        std::vector<float> input =
            test::mixed(test::toneBurst(kBurst, 30.0, 48000.0, 0.5, 0, kBurst), test::noise(kBurst, 0.5f, 9));
        input.resize(kBurst + tail + 4 * kFrames, 0.0f);
        const long last = lastSound(loaded, input);
        ASSERT_GE(last, long(kBurst) - 1);
        EXPECT_LE(last + 1 - long(kBurst), long(tail));
    }
}

// The engine's parameters set the tail: a change while processing is
// announced once from the block that rebuilt the engine, and the host reads
// the new length; a parameter of the effect alone announces nothing. Before
// any engine exists the tail is 0.
TEST(PluginTail, AnEngineChangeAsksTheHostToReadTheTailAgain) {
    test::LoadedPlugin loaded("decay-scale");
    const clap_plugin* plugin = loaded.plugin();
    EXPECT_EQ(loaded.tail()->get(plugin), 0u);
    ASSERT_TRUE(plugin->activate(plugin, 48000.0, 1, kFrames));
    const std::uint32_t before = loaded.tail()->get(plugin);
    EXPECT_GT(before, 0u);

    auto runBlock = [&](const std::vector<Setting>& settings) {
        test::InputEvents events;
        for (const Setting& setting : settings)
            events.push(test::paramValueEvent(0, setting.id(), setting.hostValue));
        test::AudioBlock block(2, kFrames);
        plugin->process(plugin, &block.process(events.list(), nullptr));
    };
    runBlock({{"decay", "rt20", 1.0}});
    EXPECT_EQ(loaded.host.count(HostRequest::TailChanged), 0u);
    runBlock({{"engineConfig", "latencyMs", 1.0}});
    EXPECT_EQ(loaded.host.count(HostRequest::TailChanged), 1u);
    const std::uint32_t after = loaded.tail()->get(plugin);
    EXPECT_NE(after, before);
    runBlock({});
    EXPECT_EQ(loaded.host.count(HostRequest::TailChanged), 1u);
    EXPECT_EQ(loaded.tail()->get(plugin), after);

    // A host without the extension is simply not told.
    test::LoadedPlugin quiet("decay-scale", test::HostExtensions{.tail = false});
    ASSERT_TRUE(quiet.instance->activate(quiet.plugin(), 48000.0, 1, kFrames));
    test::InputEvents events;
    events.push(test::paramValueEvent(0, Setting{"engineConfig", "latencyMs", 0.0}.id(), 0.0));
    test::AudioBlock block(2, kFrames);
    quiet.instance->process(quiet.plugin(), &block.process(events.list(), nullptr));
    EXPECT_NE(quiet.tail()->get(quiet.plugin()), before);
}

} // namespace
} // namespace zelvane

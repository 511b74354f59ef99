#include "plugin/clap_abi.h"
#include "tests/support/clap_audio_block.h"
#include "tests/support/clap_event_lists.h"
#include "tests/support/clap_plugin_instance.h"
#include "tests/support/loaded_plugin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace zelvane {
namespace {

using test::kEffectIdTails;

constexpr clap_id kLatencyMsId = 0x06A04C69;

std::vector<clap_param_info> paramInfos(const test::LoadedPlugin& loaded) {
    std::vector<clap_param_info> infos;
    const clap_plugin_params* params = loaded.params();
    for (std::uint32_t i = 0; i < params->count(loaded.plugin()); ++i) {
        clap_param_info info{};
        EXPECT_TRUE(params->get_info(loaded.plugin(), i, &info));
        infos.push_back(info);
    }
    return infos;
}

double valueOf(const test::LoadedPlugin& loaded, clap_id id) {
    double value = std::nan("");
    EXPECT_TRUE(loaded.params()->get_value(loaded.plugin(), id, &value)) << id;
    return value;
}

TEST(PluginParams, EveryParameterStartsAtItsDefaultWithUniqueIds) {
    for (const std::string& tail : kEffectIdTails) {
        SCOPED_TRACE(tail);
        test::LoadedPlugin loaded(tail);
        const std::vector<clap_param_info> infos = paramInfos(loaded);
        ASSERT_FALSE(infos.empty());
        std::set<clap_id> ids;
        for (const clap_param_info& info : infos) {
            ids.insert(info.id);
            EXPECT_TRUE(info.flags == CLAP_PARAM_IS_AUTOMATABLE ||
                        info.flags == (CLAP_PARAM_IS_AUTOMATABLE | CLAP_PARAM_IS_STEPPED));
            EXPECT_EQ(valueOf(loaded, info.id), info.default_value) << info.name;
            EXPECT_LE(info.min_value, info.default_value);
            EXPECT_GE(info.max_value, info.default_value);
        }
        EXPECT_EQ(ids.size(), infos.size());
        EXPECT_EQ(ids.count(kLatencyMsId), 1u);

        clap_param_info untouched{};
        untouched.id = 77;
        EXPECT_FALSE(
            loaded.params()->get_info(loaded.plugin(), static_cast<std::uint32_t>(infos.size()), &untouched));
        EXPECT_EQ(untouched.id, 77u);
    }
}

// Hosts keep automation by parameter: the lists are pinned, stepped
// parameters counted apart.
TEST(PluginParams, EachEffectListsItsDeclaredParameters) {
    struct Listed {
        const char* tail;
        std::size_t count;
        std::size_t stepped;
    };
    const Listed listed[] = {
        {"pitch-shifter-layer1", 15, 4}, {"octaver", 11, 2},     {"cleanup", 8, 3}, {"chorus", 14, 2},
        {"chorus-detune", 10, 3},        {"transients", 10, 2},  {"swell", 9, 2},   {"decay-scale", 10, 2},
        {"frequency-snap", 17, 5},       {"shepard-drop", 9, 2},
    };
    for (const Listed& effect : listed) {
        test::LoadedPlugin loaded(effect.tail);
        const std::vector<clap_param_info> infos = paramInfos(loaded);
        const auto stepped = std::count_if(infos.begin(), infos.end(), [](const clap_param_info& info) {
            return (info.flags & CLAP_PARAM_IS_STEPPED) != 0;
        });
        EXPECT_EQ(infos.size(), effect.count) << effect.tail;
        EXPECT_EQ(static_cast<std::size_t>(stepped), effect.stepped) << effect.tail;
        // Every effect's list opens with its engine block.
        EXPECT_EQ(infos.front().id, kLatencyMsId) << effect.tail;
    }
}

// A module path names folders: no empty segment anywhere.
bool wellFormedModule(const std::string& module) {
    if (module.empty()) return true;
    return module.front() != '/' && module.back() != '/' && module.find("//") == std::string::npos;
}

// Hosts list automation by name within module: "smoothing" of the peaks and
// of the timbre, "overlap" of the engine and of the Shepard voices, must
// read apart in every host.
TEST(PluginParams, NameAndModuleTellEveryParameterApart) {
    for (const std::string& tail : kEffectIdTails) {
        SCOPED_TRACE(tail);
        test::LoadedPlugin loaded(tail);
        std::set<std::pair<std::string, std::string>> seen;
        for (const clap_param_info& info : paramInfos(loaded)) {
            ASSERT_EQ(info.module[sizeof info.module - 1], '\0');
            const std::string module = info.module;
            EXPECT_TRUE(wellFormedModule(module)) << module;
            EXPECT_TRUE(seen.emplace(module, info.name).second) << module << " / " << info.name;
        }
    }
}

// The renderer and saved automation find parameters by these names and modules.
TEST(PluginParams, ModulesAreTheBlockTitles) {
    struct Named {
        const char* tail;
        const char* module;
        const char* name;
    };
    const Named named[] = {
        {"pitch-shifter-layer1", "Engine", "latency"},
        {"pitch-shifter-layer1", "Spectral peaks", "smoothing"},
        {"pitch-shifter-layer1", "Timbre", "smoothing"},
        {"pitch-shifter-layer1", "Transpose", "semitones"},
        {"pitch-shifter-layer1", "", "timbre"},
        {"chorus", "Chorus", "detune"},
        {"chorus", "Output gains", "phase"},
        {"shepard-drop", "Engine", "overlap"},
        {"shepard-drop", "Shepard", "overlap"},
        {"frequency-snap", "Chord", "base note"},
    };
    for (const Named& expected : named) {
        test::LoadedPlugin loaded(expected.tail);
        const std::vector<clap_param_info> infos = paramInfos(loaded);
        EXPECT_EQ(std::count_if(infos.begin(), infos.end(),
                                [&](const clap_param_info& info) {
                                    return std::string(info.module) == expected.module &&
                                           std::string(info.name) == expected.name;
                                }),
                  1)
            << expected.tail << ": " << expected.module << " / " << expected.name;
    }
}

TEST(PluginParams, QueriesForUnknownIdsOrWithoutOutputsFail) {
    test::LoadedPlugin loaded("octaver");
    const clap_plugin_params* params = loaded.params();
    const clap_plugin* plugin = loaded.plugin();
    double value = 0.25;
    char text[16] = "unchanged";
    EXPECT_FALSE(params->get_value(plugin, 12345, &value));
    EXPECT_FALSE(params->value_to_text(plugin, 12345, 0.5, text, sizeof text));
    EXPECT_FALSE(params->text_to_value(plugin, 12345, "1", &value));
    EXPECT_EQ(value, 0.25);
    EXPECT_STREQ(text, "unchanged");

    EXPECT_FALSE(params->get_value(plugin, kLatencyMsId, nullptr));
    EXPECT_FALSE(params->get_info(plugin, 0, nullptr));
    EXPECT_FALSE(params->value_to_text(plugin, kLatencyMsId, 0.5, nullptr, 16));
    EXPECT_FALSE(params->text_to_value(plugin, kLatencyMsId, nullptr, &value));
    EXPECT_FALSE(params->text_to_value(plugin, kLatencyMsId, "1", nullptr));

    EXPECT_TRUE(params->value_to_text(plugin, kLatencyMsId, 0.0, text, sizeof text));
    EXPECT_STREQ(text, "2ms");
    EXPECT_TRUE(params->text_to_value(plugin, kLatencyMsId, "15ms", &value));
    EXPECT_NEAR(value, 1.0, 1e-12);
}

// The value a host sets takes the same path whether it arrives through flush
// or as an event of a block.
TEST(PluginParams, FlushAndProcessEventsSetTheSameValues) {
    for (const std::string& tail : kEffectIdTails) {
        SCOPED_TRACE(tail);
        test::LoadedPlugin flushed(tail);
        test::LoadedPlugin processed(tail);
        ASSERT_TRUE(processed.instance->activate(processed.plugin(), 48000.0, 1, 64));
        for (const clap_param_info& info : paramInfos(flushed)) {
            // The end of the range farther from the default, so the value moves.
            const double target = info.default_value - info.min_value > info.max_value - info.default_value
                                      ? info.min_value
                                      : info.max_value;

            test::InputEvents viaFlush;
            viaFlush.push(test::paramValueEvent(0, info.id, target));
            flushed.params()->flush(flushed.plugin(), viaFlush.list(), nullptr);

            test::InputEvents viaProcess;
            viaProcess.push(test::paramValueEvent(0, info.id, target, info.cookie));
            test::AudioBlock block(2, 1);
            processed.instance->process(processed.plugin(), &block.process(viaProcess.list(), nullptr));

            EXPECT_EQ(valueOf(flushed, info.id), valueOf(processed, info.id)) << info.name;
            EXPECT_NE(valueOf(flushed, info.id), info.default_value) << info.name;
        }
    }
}

TEST(PluginParams, ForeignCookiesAreLookedUpByIdAndMismatchedOnesIgnored) {
    test::LoadedPlugin loaded("swell");
    const std::vector<clap_param_info> infos = paramInfos(loaded);
    ASSERT_GE(infos.size(), 2u);
    const clap_param_info& first = infos[0];
    const clap_param_info& second = infos[1];

    int foreign = 0;
    test::InputEvents events;
    events.push(test::paramValueEvent(0, first.id, first.max_value, &foreign));
    events.push(test::paramValueEvent(0, second.id, second.max_value, first.cookie));
    loaded.params()->flush(loaded.plugin(), events.list(), nullptr);

    EXPECT_EQ(valueOf(loaded, first.id), first.max_value);
    EXPECT_EQ(valueOf(loaded, second.id), second.default_value);
}

TEST(PluginParams, HostValuesAreNeverReportedBackToTheHost) {
    test::LoadedPlugin loaded("cleanup");
    test::InputEvents events;
    events.push(test::paramValueEvent(0, kLatencyMsId, 1.0));
    test::OutputEvents out;
    loaded.params()->flush(loaded.plugin(), events.list(), out.list());
    EXPECT_EQ(out.size(), 0u);
    EXPECT_TRUE(loaded.host.requests.empty());
}

} // namespace
} // namespace zelvane

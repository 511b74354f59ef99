#include "plugin/clap_abi.h"
#include "tests/support/clap_event_lists.h"
#include "tests/support/clap_plugin_instance.h"
#include "tests/support/clap_streams.h"
#include "tests/support/loaded_plugin.h"
#include "tests/support/random_signal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace zelvane {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::kEffectIdTails;

const clap_plugin_state& stateOf(const test::LoadedPlugin& loaded) {
    return *loaded.instance.extension<clap_plugin_state>(CLAP_EXT_STATE);
}

Bytes save(const test::LoadedPlugin& loaded, std::size_t perWrite = SIZE_MAX) {
    test::OutputStream out(perWrite);
    EXPECT_TRUE(stateOf(loaded).save(loaded.plugin(), out.stream()));
    return out.bytes;
}

bool load(const test::LoadedPlugin& loaded, const Bytes& bytes, std::size_t perRead = SIZE_MAX) {
    test::InputStream in(bytes, perRead);
    return stateOf(loaded).load(loaded.plugin(), in.stream());
}

std::vector<double> values(const test::LoadedPlugin& loaded) {
    std::vector<double> all;
    for (clap_id id : loaded.instance.paramIds()) {
        double value = 0.0;
        loaded.params()->get_value(loaded.plugin(), id, &value);
        all.push_back(value);
    }
    return all;
}

// Moves every parameter to the end of its range farther from the default.
void moveEveryParameter(const test::LoadedPlugin& loaded) {
    test::InputEvents events;
    for (std::uint32_t i = 0; i < loaded.params()->count(loaded.plugin()); ++i) {
        clap_param_info info{};
        loaded.params()->get_info(loaded.plugin(), i, &info);
        const bool lowIsFarther = info.default_value - info.min_value > info.max_value - info.default_value;
        events.push(test::paramValueEvent(0, info.id, lowIsFarther ? info.min_value : info.max_value));
    }
    loaded.params()->flush(loaded.plugin(), events.list(), nullptr);
}

TEST(PluginState, SavedStateLoadsBackByteForByteThroughChunkedStreams) {
    for (const std::string& tail : kEffectIdTails) {
        SCOPED_TRACE(tail);
        test::LoadedPlugin source(tail);
        test::LoadedPlugin target(tail);
        const Bytes defaults = save(source);
        moveEveryParameter(source);
        const Bytes moved = save(source, 23);
        ASSERT_FALSE(moved.empty());
        EXPECT_NE(moved, defaults);
        EXPECT_EQ(moved, save(source));

        ASSERT_TRUE(load(target, moved, 17));
        EXPECT_EQ(values(target), values(source));
        EXPECT_EQ(save(target), moved);
    }
}

// A preset, a project and a duplicate are the same document, and each loads
// what any of them saved. An unknown context is answered the same way.
TEST(PluginState, EveryStateContextSavesAndLoadsTheSameDocument) {
    const std::uint32_t contexts[] = {CLAP_STATE_CONTEXT_FOR_PRESET, CLAP_STATE_CONTEXT_FOR_DUPLICATE,
                                      CLAP_STATE_CONTEXT_FOR_PROJECT, 99};
    for (const std::string& tail : kEffectIdTails) {
        SCOPED_TRACE(tail);
        test::LoadedPlugin source(tail);
        moveEveryParameter(source);
        const Bytes plain = save(source);
        const auto* context = source.instance.extension<clap_plugin_state_context>(CLAP_EXT_STATE_CONTEXT);
        ASSERT_NE(context, nullptr);
        for (std::uint32_t type : contexts) {
            SCOPED_TRACE(type);
            test::OutputStream out;
            ASSERT_TRUE(context->save(source.plugin(), out.stream(), type));
            EXPECT_EQ(out.bytes, plain);

            test::LoadedPlugin target(tail);
            test::InputStream in(plain, 7);
            ASSERT_TRUE(context->load(target.plugin(), in.stream(), type));
            EXPECT_EQ(values(target), values(source));
        }
        EXPECT_FALSE(context->save(source.plugin(), nullptr, CLAP_STATE_CONTEXT_FOR_PRESET));
        EXPECT_FALSE(context->load(source.plugin(), nullptr, CLAP_STATE_CONTEXT_FOR_PRESET));
    }
}

TEST(PluginState, EmptyCutAndRandomDocumentsLoadWithoutHarm) {
    test::LoadedPlugin source("frequency-snap");
    moveEveryParameter(source);
    const Bytes document = save(source);

    test::LoadedPlugin target("frequency-snap");
    EXPECT_TRUE(load(target, {}));
    for (std::size_t length = 0; length < document.size(); ++length)
        EXPECT_TRUE(
            load(target, Bytes(document.begin(), document.begin() + static_cast<std::ptrdiff_t>(length))))
            << length;
    std::mt19937 random(5);
    for (int trial = 0; trial < 200; ++trial) {
        Bytes noise(random() % 300);
        for (auto& byte : noise) byte = static_cast<std::uint8_t>(random());
        EXPECT_TRUE(load(target, noise));
    }
    // Whatever those left behind, the whole document still restores everything.
    ASSERT_TRUE(load(target, document));
    EXPECT_EQ(save(target), document);
}

TEST(PluginState, FailedStreamsReportFailureAndChangeNothing) {
    test::LoadedPlugin loaded("shepard-drop");
    const std::vector<double> before = values(loaded);

    test::LoadedPlugin source("shepard-drop");
    moveEveryParameter(source);
    test::InputStream broken(save(source), 10);
    broken.failAt = 30;
    EXPECT_FALSE(stateOf(loaded).load(loaded.plugin(), broken.stream()));
    EXPECT_EQ(values(loaded), before);
    EXPECT_FALSE(stateOf(loaded).load(loaded.plugin(), nullptr));

    test::OutputStream full(100);
    full.capacity = 50;
    EXPECT_FALSE(stateOf(loaded).save(loaded.plugin(), full.stream()));
    EXPECT_FALSE(stateOf(loaded).save(loaded.plugin(), nullptr));
}

TEST(PluginState, ALoadSendsTheHostShownPageOneEntireState) {
    test::LoadedPlugin loaded("swell", {.webview = true});
    loaded.instance->on_main_thread(loaded.plugin());
    ASSERT_EQ(loaded.host.pageMessages.size(), 1u); // the state requested at creation
    EXPECT_EQ(loaded.host.pageMessages[0].front(), 0xBF);

    test::LoadedPlugin source("swell");
    moveEveryParameter(source);
    ASSERT_TRUE(load(loaded, save(source)));
    ASSERT_EQ(loaded.host.pageMessages.size(), 2u);
    EXPECT_EQ(loaded.host.pageMessages[1].front(), 0xBF);
}

} // namespace
} // namespace zelvane

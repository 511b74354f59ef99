#include "engine/zelvane_engine.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/band_engine.h"
#include "tests/support/arena_bump_hook.h"
#include "tests/support/engine_render.h"
#include "tests/support/shared_library.h"

namespace zelvane {
namespace {

TEST(EngineCInterface, ConfigDefaultWritesTheDefaultsAndReturnsItsArgument) {
    EngineConfig config;
    config.blockSizeHint = 99;
    EXPECT_EQ(brindlecove_zelvane_config_default(&config), &config);
    EXPECT_EQ(config.blockMs, 10.0);
    EXPECT_EQ(config.intervalMs, 2.5);
    EXPECT_EQ(config.resolution, 20.0);
    EXPECT_EQ(config.decayResolution, 20.0);
    EXPECT_EQ(config.emphasisDb, 12.0);
    EXPECT_EQ(config.iterations, 4u);
    EXPECT_TRUE(config.directCopy);
    EXPECT_EQ(config.blockSizeHint, 0u);
    EXPECT_STREQ(brindlecove_zelvane_core_version(), "(development)");
}

TEST(EngineCInterface, TheSharedLibraryExportsEveryFunction) {
    const test::SharedLibrary library(test::builtFilePath(ZELVANE_ENGINE_LIBRARY));
    ASSERT_TRUE(library.loaded()) << library.error();
    for (const char* name : {"config_default",
                             "core_version",
                             "get_bump_malloc",
                             "set_bump_malloc",
                             "engine_float_new",
                             "engine_float_delete",
                             "engine_float_reset",
                             "engine_float_setCallbacks",
                             "engine_float_process",
                             "engine_float_bands",
                             "engine_float_nominalHz",
                             "engine_float_nominalBand",
                             "engine_float_subRate",
                             "engine_float_latencySamples",
                             "engine_float_tailSamples",
                             "engine_float_inputReal",
                             "engine_float_inputImag",
                             "engine_float_inputHz",
                             "engine_float_setInputReal",
                             "engine_float_setInputImag",
                             "engine_float_setInputHz",
                             "engine_float_addOutputSplit",
                             "engine_float_addOutputInterleaved",
                             "engine_float_addOutputSplitMoved",
                             "engine_float_addOutputInterleavedMoved"}) {
        const std::string symbol = std::string("brindlecove_zelvane_") + name;
        EXPECT_NE(library.symbol(symbol.c_str()), nullptr) << symbol;
    }
    using CoreVersion = const char* (*)();
    const auto version = reinterpret_cast<CoreVersion>(library.symbol("brindlecove_zelvane_core_version"));
    ASSERT_NE(version, nullptr);
    EXPECT_STREQ(version(), "(development)");
}

void* unusedHook(std::uint64_t, std::uint64_t) { return nullptr; }

TEST(EngineCInterface, InstallsAndRemovesTheBumpHook) {
    EXPECT_EQ(brindlecove_zelvane_get_bump_malloc(), nullptr);
    EXPECT_TRUE(brindlecove_zelvane_set_bump_malloc(&unusedHook));
    EXPECT_EQ(brindlecove_zelvane_get_bump_malloc(), &unusedHook);
    EXPECT_TRUE(brindlecove_zelvane_set_bump_malloc(nullptr));
    EXPECT_EQ(brindlecove_zelvane_get_bump_malloc(), nullptr);
}

TEST(EngineCInterface, TheEngineObjectComesFromTheBumpHook) {
    test::ArenaBumpHook::install();
    {
        const test::EnginePtr engine = test::makeEngine(2, 2, 48000.0f);
        EXPECT_TRUE(test::ArenaBumpHook::owns(engine.get()));
        EXPECT_EQ(test::ArenaBumpHook::firstRequest().size, sizeof(BandEngine));
        EXPECT_EQ(test::ArenaBumpHook::firstRequest().alignment, 8u);
    }
    test::ArenaBumpHook::remove();
}

TEST(EngineCInterface, IgnoresMissingEnginesAndIndicesOutOfRange) {
    float values[4] = {};
    const float hz = 1000.0f;
    // A missing config means the defaults.
    BandEngine* defaults = brindlecove_zelvane_engine_float_new(1, 1, 48000.0f, nullptr);
    ASSERT_NE(defaults, nullptr);
    EXPECT_EQ(brindlecove_zelvane_engine_float_latencySamples(defaults), 480u);
    brindlecove_zelvane_engine_float_delete(defaults);
    brindlecove_zelvane_engine_float_delete(nullptr);
    brindlecove_zelvane_engine_float_reset(nullptr);
    brindlecove_zelvane_engine_float_process(nullptr, nullptr, nullptr, 16);
    EXPECT_EQ(brindlecove_zelvane_engine_float_bands(nullptr), 0u);
    EXPECT_EQ(brindlecove_zelvane_engine_float_latencySamples(nullptr), 0u);
    EXPECT_EQ(brindlecove_zelvane_engine_float_tailSamples(nullptr), 0u);
    EXPECT_EQ(brindlecove_zelvane_engine_float_inputReal(nullptr, 0), nullptr);
    // Channel counts whose buffers could not even be sized are refused.
    EXPECT_EQ(brindlecove_zelvane_engine_float_new(~std::size_t(0) / 2, 2, 48000.0f, nullptr), nullptr);

    const test::EnginePtr engine = test::makeEngine(1, 2, 48000.0f);
    BandEngine* e = engine.get();
    EXPECT_EQ(brindlecove_zelvane_engine_float_nominalHz(e, brindlecove_zelvane_engine_float_bands(e)), 0.0f);
    EXPECT_EQ(brindlecove_zelvane_engine_float_inputReal(e, 1), nullptr);
    EXPECT_EQ(brindlecove_zelvane_engine_float_inputImag(e, 1), nullptr);
    EXPECT_EQ(brindlecove_zelvane_engine_float_inputHz(e, 1), nullptr);
    brindlecove_zelvane_engine_float_setInputReal(e, 1, values);
    brindlecove_zelvane_engine_float_addOutputSplit(e, 1, values, values);
    brindlecove_zelvane_engine_float_addOutputInterleaved(e, 5, values);
    brindlecove_zelvane_engine_float_addOutputSplitMoved(e, 2, values, values, &hz, 1);
    brindlecove_zelvane_engine_float_addOutputInterleavedMoved(e, 2, values, &hz, 1);
}

} // namespace
} // namespace zelvane

#include "plugin/clap_abi.h"
#include "tests/support/clap_plugin_instance.h"
#include "tests/support/clap_streams.h"
#include "tests/support/loaded_plugin.h"
#include "tests/support/vst3_host_objects.h"
#include "tests/support/vst3_instance.h"
#include "tests/support/vst3_module.h"
#include "vst3/vst3_abi.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zelvane::vst3 {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::kEffectIdTails;

Bytes clapState(const test::LoadedPlugin& loaded) {
    test::OutputStream out;
    EXPECT_TRUE(
        loaded.instance.extension<clap_plugin_state>(CLAP_EXT_STATE)->save(loaded.plugin(), out.stream()));
    return out.bytes;
}

std::vector<double> normalizedValues(const test::Vst3Instance& instance) {
    std::vector<double> values;
    for (ParamID id : instance.paramIds()) values.push_back(instance.controller->getParamNormalized(id));
    return values;
}

// Moves every parameter to the end of its range farther from where it is.
void moveEveryParameter(const test::Vst3Instance& instance) {
    for (ParamID id : instance.paramIds()) {
        const double now = instance.controller->getParamNormalized(id);
        instance.controller->setParamNormalized(id, now < 0.5 ? 1.0 : 0.0);
    }
}

// The component state is the CLAP saved state byte for byte, so a project
// and a preset of either format hold the same document; it loads back into
// a new instance whole, and the host hears to reload its values.
TEST(Vst3ComponentState, IsTheClapStateAndRoundTrips) {
    test::Vst3Module module;
    for (std::size_t e = 0; e < kEffectIdTails.size(); ++e) {
        SCOPED_TRACE(kEffectIdTails[e]);
        test::LoadedPlugin clap(kEffectIdTails[e]);
        test::Vst3Instance instance(module, static_cast<int32>(e));
        EXPECT_EQ(instance.componentState(), clapState(clap));

        moveEveryParameter(instance);
        const Bytes moved = instance.componentState();
        ASSERT_FALSE(moved.empty());
        test::InputStream clapIn(moved);
        ASSERT_TRUE(
            clap.instance.extension<clap_plugin_state>(CLAP_EXT_STATE)->load(clap.plugin(), clapIn.stream()));
        EXPECT_EQ(clapState(clap), moved);

        test::Vst3Instance restored(module, static_cast<int32>(e));
        test::RecordingHandler handler;
        restored.controller->setComponentHandler(&handler);
        test::MemoryStream stream(moved);
        stream.maxPerRead = 7; // a host stream that delivers in small pieces
        ASSERT_EQ(restored.component->setState(&stream), kResultOk);
        EXPECT_EQ(restored.controller->setComponentState(&stream), kResultOk);
        EXPECT_EQ(restored.componentState(), moved);
        EXPECT_EQ(normalizedValues(restored), normalizedValues(instance));
        EXPECT_EQ(handler.restartsWith(kParamValuesChanged), 1u);
        restored.controller->setComponentHandler(nullptr);
    }
}

TEST(Vst3ComponentState, WritesWholeDocumentsToStreamsThatTakeLittle) {
    test::Vst3Module module;
    test::Vst3Instance instance(module, 7);
    test::MemoryStream stream;
    stream.maxPerWrite = 5;
    ASSERT_EQ(instance.component->getState(&stream), kResultOk);
    EXPECT_EQ(stream.bytes, instance.componentState());
}

// Streams that fail, claim more than they were asked for, or are missing
// are refused and change nothing; a document cut short is read as far as
// it goes, as the CLAP plug-in reads it.
TEST(Vst3ComponentState, HostileStreamsAreRefusedAndChangeNothing) {
    test::Vst3Module module;
    test::Vst3Instance source(module, 0);
    moveEveryParameter(source);
    const Bytes document = source.componentState();

    test::Vst3Instance target(module, 0);
    const std::vector<double> untouched = normalizedValues(target);
    test::MemoryStream failing(document);
    failing.failAt = document.size() / 2;
    EXPECT_EQ(target.component->setState(&failing), kResultFalse);
    test::MemoryStream overclaiming(document);
    overclaiming.overclaims = true;
    EXPECT_EQ(target.component->setState(&overclaiming), kResultFalse);
    EXPECT_EQ(target.component->setState(nullptr), kInvalidArgument);
    EXPECT_EQ(target.component->getState(nullptr), kInvalidArgument);
    EXPECT_EQ(normalizedValues(target), untouched);

    test::MemoryStream cut(
        Bytes(document.begin(), document.begin() + static_cast<std::ptrdiff_t>(document.size() / 2)));
    test::LoadedPlugin clap(kEffectIdTails[0]);
    test::InputStream clapCut(cut.bytes);
    const bool clapLoads =
        clap.instance.extension<clap_plugin_state>(CLAP_EXT_STATE)->load(clap.plugin(), clapCut.stream());
    EXPECT_EQ(target.component->setState(&cut), clapLoads ? kResultOk : kResultFalse);
    EXPECT_EQ(target.componentState(), clapState(clap));
}

} // namespace
} // namespace zelvane::vst3

#include "params/cbor_writer.h"
#include "plugin/clap_abi.h"
#include "tests/support/clap_library.h"
#include "tests/support/clap_plugin_instance.h"
#include "tests/support/loaded_plugin.h"
#include "tests/support/vst3_host_objects.h"
#include "tests/support/vst3_instance.h"
#include "tests/support/vst3_module.h"
#include "vst3/adapter_instance.h"
#include "vst3/utf16.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <set>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <unistd.h>
#endif

namespace zelvane::vst3 {
namespace {

using test::kEffectIdTails;
using Call = test::RecordingHandler::Call;

std::u16string text16(const String128 text) { return std::u16string(text); }

// The CLAP list and the VST3 list of every effect: the same parameters in
// the same order, the same names (some qualified with their module, see
// units_test.cpp), ids with the top bit cleared and unique.
TEST(Vst3Controller, ListsEveryClapParameterUnderAUniqueId) {
    test::Vst3Module module;
    for (std::size_t e = 0; e < kEffectIdTails.size(); ++e) {
        SCOPED_TRACE(kEffectIdTails[e]);
        test::LoadedPlugin clap(kEffectIdTails[e]);
        test::Vst3Instance instance(module, static_cast<int32>(e));
        const std::uint32_t count = clap.params()->count(clap.plugin());
        ASSERT_EQ(instance.controller->getParameterCount(), static_cast<int32>(count));
        std::set<ParamID> ids;
        for (std::uint32_t i = 0; i < count; ++i) {
            clap_param_info clapInfo{};
            ASSERT_TRUE(clap.params()->get_info(clap.plugin(), i, &clapInfo));
            ParameterInfo info{};
            ASSERT_EQ(instance.controller->getParameterInfo(static_cast<int32>(i), info), kResultOk);
            EXPECT_EQ(info.id, clapInfo.id & 0x7FFFFFFFu);
            ids.insert(info.id);
            const std::string title = utf16ToUtf8(info.title, 128);
            EXPECT_TRUE(title == clapInfo.name ||
                        title == std::string(clapInfo.module) + ": " + clapInfo.name)
                << title;
            EXPECT_EQ(text16(info.shortTitle), text16(info.title));
            const bool stepped = clapInfo.flags & CLAP_PARAM_IS_STEPPED;
            EXPECT_EQ(info.stepCount,
                      stepped ? static_cast<int32>(clapInfo.max_value - clapInfo.min_value) : 0);
            EXPECT_EQ(info.flags & ParameterInfo::kCanAutomate, ParameterInfo::kCanAutomate);
            EXPECT_EQ(info.flags & ParameterInfo::kIsList, stepped ? ParameterInfo::kIsList : 0);
            const double span = clapInfo.max_value - clapInfo.min_value;
            EXPECT_DOUBLE_EQ(info.defaultNormalizedValue,
                             (clapInfo.default_value - clapInfo.min_value) / span);
            EXPECT_DOUBLE_EQ(instance.controller->getParamNormalized(info.id), info.defaultNormalizedValue);
        }
        EXPECT_EQ(ids.size(), count) << "two CLAP ids meet once the top bit is cleared";
    }
}

// Every parameter's text, at both ends and inside its range, is the
// plug-in's own text and reads back to the same value.
TEST(Vst3Controller, TextsAreThePluginsOwnAndReadBack) {
    test::Vst3Module module;
    for (std::size_t e = 0; e < kEffectIdTails.size(); ++e) {
        SCOPED_TRACE(kEffectIdTails[e]);
        test::LoadedPlugin clap(kEffectIdTails[e]);
        test::Vst3Instance instance(module, static_cast<int32>(e));
        IEditController& controller = *instance.controller;
        for (int32 i = 0; i < controller.getParameterCount(); ++i) {
            ParameterInfo info{};
            ASSERT_EQ(controller.getParameterInfo(i, info), kResultOk);
            clap_param_info clapInfo{};
            clap.params()->get_info(clap.plugin(), static_cast<std::uint32_t>(i), &clapInfo);
            const std::vector<double> units = info.stepCount > 0
                                                  ? std::vector<double>{0.0, 1.0 / info.stepCount, 1.0}
                                                  : std::vector<double>{0.0, 0.3, 1.0};
            for (double unit : units) {
                SCOPED_TRACE(utf16ToUtf8(info.title, 128) + " at " + std::to_string(unit));
                String128 text{};
                ASSERT_EQ(controller.getParamStringByValue(info.id, unit, text), kResultOk);
                char clapText[256] = {};
                ASSERT_TRUE(clap.params()->value_to_text(clap.plugin(), clapInfo.id,
                                                         controller.normalizedParamToPlain(info.id, unit),
                                                         clapText, sizeof clapText));
                EXPECT_EQ(utf16ToUtf8(text, 128), clapText);
                ParamValue back = -1.0;
                ASSERT_EQ(controller.getParamValueByString(info.id, text, back), kResultOk);
                String128 again{};
                ASSERT_EQ(controller.getParamStringByValue(info.id, back, again), kResultOk);
                EXPECT_EQ(text16(again), text16(text));
                if (info.stepCount > 0) {
                    EXPECT_DOUBLE_EQ(back, unit);
                }
            }
        }
    }
}

// Stepped values own equal shares of [0, 1]; continuous ones map linearly.
TEST(Vst3Controller, NormalisedValuesMapOntoEachRange) {
    test::Vst3Module module;
    test::Vst3Instance instance(module, 0);
    IEditController& controller = *instance.controller;
    bool sawStepped = false;
    for (int32 i = 0; i < controller.getParameterCount(); ++i) {
        ParameterInfo info{};
        controller.getParameterInfo(i, info);
        const double low = controller.normalizedParamToPlain(info.id, 0.0);
        const double high = controller.normalizedParamToPlain(info.id, 1.0);
        if (info.stepCount == 0) {
            EXPECT_DOUBLE_EQ(controller.normalizedParamToPlain(info.id, 0.25), low + 0.25 * (high - low));
            continue;
        }
        sawStepped = true;
        const int32 n = info.stepCount;
        for (int32 k = 0; k <= n; ++k) {
            EXPECT_EQ(controller.normalizedParamToPlain(info.id, static_cast<double>(k) / n), low + k);
            EXPECT_DOUBLE_EQ(controller.plainParamToNormalized(info.id, low + k), static_cast<double>(k) / n);
        }
        EXPECT_EQ(controller.normalizedParamToPlain(info.id, 0.999), high);
    }
    EXPECT_TRUE(sawStepped);
}

// While inactive a host's setParamNormalized reaches the plug-in at once.
TEST(Vst3Controller, SetParamNormalizedWhileInactiveChangesThePlugin) {
    test::Vst3Module module;
    test::Vst3Instance instance(module, 0);
    IEditController& controller = *instance.controller;
    for (int32 i = 0; i < controller.getParameterCount(); ++i) {
        ParameterInfo info{};
        controller.getParameterInfo(i, info);
        const double target = info.stepCount > 0 ? 1.0 : 0.75;
        ASSERT_EQ(controller.setParamNormalized(info.id, target), kResultOk);
        EXPECT_DOUBLE_EQ(controller.getParamNormalized(info.id), target) << utf16ToUtf8(info.title, 128);
    }
}

TEST(Vst3Controller, RefusesUnknownIdsOutOfRangeValuesAndMissingBuffers) {
    test::Vst3Module module;
    test::Vst3Instance instance(module, 0);
    IEditController& controller = *instance.controller;
    const std::vector<ParamID> ids = instance.paramIds();
    ParamID unknown = 1;
    while (std::find(ids.begin(), ids.end(), unknown) != ids.end()) ++unknown;
    const ParamID known = ids.front();
    String128 text{};
    ParamValue value = 0.5;
    ParameterInfo info{};
    EXPECT_EQ(controller.getParameterInfo(-1, info), kInvalidArgument);
    EXPECT_EQ(controller.getParameterInfo(static_cast<int32>(ids.size()), info), kInvalidArgument);
    EXPECT_EQ(controller.getParamStringByValue(unknown, 0.5, text), kInvalidArgument);
    EXPECT_EQ(controller.getParamStringByValue(known, 0.5, nullptr), kInvalidArgument);
    EXPECT_EQ(controller.getParamValueByString(unknown, text, value), kInvalidArgument);
    EXPECT_EQ(controller.getParamValueByString(known, nullptr, value), kInvalidArgument);
    for (double bad :
         {-0.01, 1.01, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        EXPECT_EQ(controller.getParamStringByValue(known, bad, text), kInvalidArgument);
        EXPECT_EQ(controller.setParamNormalized(known, bad), kInvalidArgument);
    }
    EXPECT_EQ(controller.setParamNormalized(unknown, 0.5), kInvalidArgument);
    EXPECT_EQ(controller.getParamNormalized(unknown), 0.0);
    EXPECT_EQ(controller.createView(nullptr), nullptr);
    EXPECT_EQ(controller.createView("other"), nullptr);
    test::MemoryStream stream;
    EXPECT_EQ(controller.setState(&stream), kResultOk);
    EXPECT_EQ(controller.getState(&stream), kResultOk);
    EXPECT_TRUE(stream.bytes.empty()) << "the controller keeps no state of its own";
    EXPECT_EQ(controller.setState(nullptr), kInvalidArgument);
}

// The editor exists only where the plug-in's gui can make a view: on
// Windows, with no browser view yet, hosts show their generic editor; on
// Linux the gui makes its WebKitGTK view (on the X display tools/test.sh
// starts), in a process of its own that WebKit's threads leave at once.
TEST(Vst3Controller, CreateViewGivesTheGuisViewWhereItCanMakeOne) {
#if defined(_WIN32)
    test::Vst3Module module;
    test::Vst3Instance instance(module, 0);
    EXPECT_EQ(instance.controller->createView(kEditorViewName), nullptr);
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            test::Vst3Module module;
            test::Vst3Instance instance(module, 0);
            IPlugView* view = instance.controller->createView(kEditorViewName);
            std::fprintf(stderr, "view %s\n", view != nullptr ? "made" : "missing");
            if (view != nullptr) view->release();
            _exit(view != nullptr ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "view made");
#endif
}

// {"engineConfig": {"latencyMs": {key: value}}}, as the page sends an edit.
template <class Write>
std::vector<std::uint8_t> latencyEdit(const char* key, Write&& writeValue) {
    std::vector<std::uint8_t> bytes;
    CborWriter writer(bytes);
    for (const char* outer : {"engineConfig", "latencyMs"}) {
        writer.writeHead(5, 1);
        writer.writeText(outer);
    }
    writer.writeHead(5, 1);
    writer.writeText(key);
    writeValue(writer);
    return bytes;
}

// A page edit (grab, move, release) reaches the host as begin, perform and
// end edit through its component handler, on the main thread.
TEST(Vst3Controller, PageEditsReachTheHostAsEditsThroughTheHandler) {
    test::ClapLibrary bundle(test::builtVst3Path());
    const clap_plugin_factory* factory = bundle.initFactory();
    ASSERT_NE(factory, nullptr);
    auto* adapter = new AdapterInstance(*factory, test::pluginId("decay-scale"));
    ASSERT_EQ(adapter->initialize(nullptr), kResultOk);
    test::RecordingHandler handler;
    adapter->setComponentHandler(&handler);
    EXPECT_EQ(handler.references, 2);

    const clap_plugin* plugin = adapter->livePlugin();
    const auto* webview =
        static_cast<const clap_plugin_webview*>(plugin->get_extension(plugin, CLAP_EXT_WEBVIEW));
    ASSERT_NE(webview, nullptr);
    const auto send = [&](const std::vector<std::uint8_t>& message) {
        ASSERT_TRUE(webview->receive(plugin, message.data(), static_cast<std::uint32_t>(message.size())));
    };
    send(latencyEdit("gesture", [](CborWriter& w) { w.writeHead(7, 21); }));
    send(latencyEdit("rangeUnit", [](CborWriter& w) { w.writeDouble(0.25); }));
    send(latencyEdit("gesture", [](CborWriter& w) { w.writeHead(7, 20); }));
    EXPECT_TRUE(handler.calls.empty()) << "edits wait for the main thread's service";
    adapter->serviceMainThread();

    constexpr ParamID kLatencyMs = 0x06A04C69;
    ASSERT_EQ(handler.calls.size(), 3u);
    EXPECT_EQ(handler.calls[0].kind, Call::Kind::Begin);
    EXPECT_EQ(handler.calls[1].kind, Call::Kind::Perform);
    EXPECT_DOUBLE_EQ(handler.calls[1].value, 0.25);
    EXPECT_EQ(handler.calls[2].kind, Call::Kind::End);
    for (const Call& call : handler.calls) EXPECT_EQ(call.id, kLatencyMs);

    adapter->terminate();
    EXPECT_EQ(handler.references, 1) << "terminate gives the handler back";
    adapter->release();
}

} // namespace
} // namespace zelvane::vst3

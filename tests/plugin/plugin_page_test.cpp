#include "params/cbor_writer.h"
#include "plugin/clap_abi.h"
#include "tests/support/clap_audio_block.h"
#include "tests/support/clap_event_lists.h"
#include "tests/support/clap_plugin_instance.h"
#include "tests/support/loaded_plugin.h"
#include "tests/support/random_signal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <utility>
#include <string>
#include <vector>

namespace zelvane {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::HostRequest;

constexpr clap_id kLatencyMsId = 0x06A04C69;

// {"engineConfig": {"latencyMs": {key: value}}}, as the page sends an edit.
template <class Write>
Bytes latencyEdit(const char* key, Write&& writeValue) {
    Bytes bytes;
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

Bytes gesture(bool grabbed) {
    return latencyEdit("gesture", [grabbed](CborWriter& w) { w.writeHead(7, grabbed ? 21 : 20); });
}
Bytes rangeUnit(double unit) {
    return latencyEdit("rangeUnit", [unit](CborWriter& w) { w.writeDouble(unit); });
}

class PageEdits : public ::testing::Test {
protected:
    PageEdits() { loaded.instance->on_main_thread(loaded.plugin()); }

    void send(const Bytes& message) {
        ASSERT_TRUE(
            webview()->receive(loaded.plugin(), message.data(), static_cast<std::uint32_t>(message.size())));
    }
    const clap_plugin_webview* webview() const {
        return loaded.instance.extension<clap_plugin_webview>(CLAP_EXT_WEBVIEW);
    }
    void flush(test::OutputEvents& out) { loaded.params()->flush(loaded.plugin(), nullptr, out.list()); }

    test::LoadedPlugin loaded{"decay-scale", {.webview = true}};
};

TEST_F(PageEdits, AGestureAroundAValueReachesTheHostAsBeginValueEnd) {
    send(gesture(true));
    send(rangeUnit(0.5));
    send(gesture(false));
    EXPECT_EQ(loaded.host.count(HostRequest::ParamsFlush), 3u);

    test::OutputEvents out;
    flush(out);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out.header(0).type, CLAP_EVENT_PARAM_GESTURE_BEGIN);
    EXPECT_EQ(out.header(1).type, CLAP_EVENT_PARAM_VALUE);
    EXPECT_EQ(out.header(2).type, CLAP_EVENT_PARAM_GESTURE_END);
    EXPECT_EQ(out.as<clap_event_param_gesture>(0).param_id, kLatencyMsId);
    EXPECT_NEAR(out.as<clap_event_param_value>(1).value, 0.5, 1e-12);

    out.clear();
    flush(out);
    EXPECT_EQ(out.size(), 0u);
}

TEST_F(PageEdits, ThePageHearsThePathMessageThenTheEcho) {
    const std::size_t before = loaded.host.pageMessages.size();
    send(rangeUnit(0.25));
    ASSERT_EQ(loaded.host.pageMessages.size(), before + 2);
    EXPECT_EQ(loaded.host.pageMessages[before].front(), 0xA1);     // {"engineConfig": ...}
    EXPECT_EQ(loaded.host.pageMessages[before + 1].front(), 0x82); // ["state", ...]
}

TEST_F(PageEdits, AValueTheHostReadsIsNotReportedButTheGesturesAre) {
    send(gesture(true));
    send(rangeUnit(0.75));
    double value = 0.0;
    ASSERT_TRUE(loaded.params()->get_value(loaded.plugin(), kLatencyMsId, &value));
    EXPECT_NEAR(value, 0.75, 1e-12);
    send(gesture(false));

    test::OutputEvents out;
    flush(out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out.header(0).type, CLAP_EVENT_PARAM_GESTURE_BEGIN);
    EXPECT_EQ(out.header(1).type, CLAP_EVENT_PARAM_GESTURE_END);
}

TEST_F(PageEdits, ARefusedValueWaitsWithItsGestureEndForTheNextCall) {
    send(gesture(true));
    send(rangeUnit(0.5));
    send(gesture(false));
    test::OutputEvents out;
    out.refusing = true;
    flush(out);

    out.refusing = false;
    test::AudioBlock block(2, 0);
    ASSERT_TRUE(loaded.instance->activate(loaded.plugin(), 48000.0, 1, 64));
    loaded.instance->process(loaded.plugin(), &block.process(nullptr, out.list()));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out.header(0).type, CLAP_EVENT_PARAM_VALUE);
    EXPECT_EQ(out.header(1).type, CLAP_EVENT_PARAM_GESTURE_END);
}

TEST(PageWithoutHostExtensions, EditsStillReachTheHostAtTheNextFlush) {
    test::LoadedPlugin loaded("octaver", {.params = false, .latency = false, .webview = false});
    const Bytes edit = rangeUnit(0.5);
    const auto* webview = loaded.instance.extension<clap_plugin_webview>(CLAP_EXT_WEBVIEW);
    ASSERT_TRUE(webview->receive(loaded.plugin(), edit.data(), static_cast<std::uint32_t>(edit.size())));
    EXPECT_TRUE(loaded.host.requests.empty());

    test::OutputEvents out;
    loaded.params()->flush(loaded.plugin(), nullptr, out.list());
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out.header(0).type, CLAP_EVENT_PARAM_VALUE);
}

TEST(PageMainThread, ProcessAsksForACallbackOnlyWhileAPageMessageWaits) {
    test::LoadedPlugin loaded("transients", {.webview = true});
    const clap_plugin* plugin = loaded.plugin();
    ASSERT_TRUE(plugin->activate(plugin, 48000.0, 1, 64));
    auto runBlock = [&](const test::InputEvents* events) {
        test::AudioBlock block(2, 64);
        plugin->process(plugin, &block.process(events ? events->list() : nullptr, nullptr));
    };

    runBlock(nullptr); // the entire state asked for at creation waits
    EXPECT_EQ(loaded.host.count(HostRequest::Callback), 1u);
    plugin->on_main_thread(plugin);
    ASSERT_EQ(loaded.host.pageMessages.size(), 1u);

    runBlock(nullptr);
    EXPECT_EQ(loaded.host.count(HostRequest::Callback), 1u);

    test::InputEvents automation;
    automation.push(test::paramValueEvent(3, kLatencyMsId, 0.0));
    runBlock(&automation);
    EXPECT_EQ(loaded.host.count(HostRequest::Callback), 2u);
    plugin->on_main_thread(plugin);
    ASSERT_EQ(loaded.host.pageMessages.size(), 2u);
    EXPECT_EQ(loaded.host.pageMessages[1].front(), 0xA1);
}

// ["meters", interval, hold] in seconds, as the page asks for meters.
Bytes metersRequest(double interval, double hold) {
    Bytes request;
    CborWriter writer(request);
    writer.writeHead(4, 3);
    writer.writeText("meters");
    writer.writeDouble(interval);
    writer.writeDouble(hold);
    return request;
}

// Decay Scale running at 48 kHz in blocks of 10 ms for a host that shows the page.
class PageMeters : public ::testing::Test {
protected:
    PageMeters() {
        if (!plugin()->activate(plugin(), 48000.0, 1, kBlock)) throw std::runtime_error("not activated");
        plugin()->on_main_thread(plugin());
    }

    const clap_plugin* plugin() const { return loaded.plugin(); }

    void request(double interval, double hold) {
        const Bytes message = metersRequest(interval, hold);
        const auto* webview = loaded.instance.extension<clap_plugin_webview>(CLAP_EXT_WEBVIEW);
        webview->receive(plugin(), message.data(), static_cast<std::uint32_t>(message.size()));
    }

    void runBlocks(int count) {
        for (int b = 0; b < count; ++b) {
            test::AudioBlock block(2, kBlock);
            block.setInput(test::randomSamples(kBlock, ++seed));
            plugin()->process(plugin(), &block.process(nullptr, nullptr));
        }
    }

    // The "meters" messages the page has received so far.
    std::ptrdiff_t metersSent() {
        plugin()->on_main_thread(plugin());
        const Bytes prefix = {0x82, 0x66, 'm', 'e', 't', 'e', 'r', 's'};
        return std::count_if(
            loaded.host.pageMessages.begin(), loaded.host.pageMessages.end(),
            [&](const Bytes& m) { return std::equal(prefix.begin(), prefix.end(), m.begin()); });
    }

    static constexpr std::uint32_t kBlock = 480;
    test::LoadedPlugin loaded{"decay-scale", {.webview = true}};
    std::uint32_t seed = 0;
};

TEST_F(PageMeters, FlowWhileThePageHoldsThemAndStopAfter) {
    request(0.01, 0.1); // one analysis per 10 ms for 100 ms
    runBlocks(20);      // 200 ms
    // The hold lasts ten 10 ms blocks; a capture is asked for once more than
    // one interval has passed, after every second block, and leaves a block later.
    const auto sent = metersSent();
    EXPECT_EQ(sent, 5);

    runBlocks(20);
    EXPECT_EQ(metersSent(), sent);
}

// Times that are no usable number must not turn into an analysis and a
// message in every block.
TEST_F(PageMeters, AnUnusableIntervalOrHoldAsksForNoAnalysis) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::pair<double, double> requests[] = {
        {-0.01, 0.1}, {1e10, 0.1},  {nan, 0.1},  {inf, 0.1},  {-inf, 0.1},
        {0.01, -0.1}, {0.01, 1e10}, {0.01, nan}, {0.01, inf},
    };
    for (const auto& [interval, hold] : requests) {
        const auto before = metersSent();
        request(interval, hold);
        runBlocks(20);
        EXPECT_EQ(metersSent(), before) << interval << ", " << hold;
    }
    // A usable request afterwards brings the meters back.
    const auto before = metersSent();
    request(0.01, 0.1);
    runBlocks(20);
    EXPECT_EQ(metersSent(), before + 5);
}

} // namespace
} // namespace zelvane

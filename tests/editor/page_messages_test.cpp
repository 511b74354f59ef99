#include "editor/page_messages.h"

#include "effects/swell.h"
#include "params/cbor_writer.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

namespace zelvane {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The page's messages as CBOR bytes.
Bytes text(const std::string& value) {
    Bytes bytes;
    CborWriter(bytes).writeText(value);
    return bytes;
}

Bytes array(const std::vector<Bytes>& items) {
    Bytes bytes;
    CborWriter(bytes).writeHead(4, items.size());
    for (const Bytes& item : items) bytes.insert(bytes.end(), item.begin(), item.end());
    return bytes;
}

Bytes number(double value) {
    Bytes bytes;
    CborWriter(bytes).writeDouble(value);
    return bytes;
}

Bytes tagged(const Bytes& item) {
    Bytes bytes;
    CborWriter(bytes).writeHead(6, 64);
    bytes.insert(bytes.end(), item.begin(), item.end());
    return bytes;
}

// {"engineConfig": {"latencyMs": {"rangeUnit": 0.5}}}: the latency's middle, 8 ms.
Bytes latencyEdit() {
    Bytes bytes;
    CborWriter writer(bytes);
    writer.writeHead(5, 1);
    writer.writeText("engineConfig");
    writer.writeHead(5, 1);
    writer.writeText("latencyMs");
    writer.writeHead(5, 1);
    writer.writeText("rangeUnit");
    writer.writeDouble(0.5);
    return bytes;
}

class PageMessages : public ::testing::Test {
protected:
    PageMessages() { drain(); }

    std::vector<Bytes> drain() {
        std::vector<Bytes> sent;
        webUi.flushWebQueue([&](const Bytes& bytes) {
            sent.push_back(bytes);
            return true;
        });
        return sent;
    }

    void handle(const Bytes& message) { handleUiMessage(webUi, message.data(), message.size()); }

    bool entireStateRequested() const { return webUi.webQueue.sendEntireState.load(); }
    double latencyMs() { return webUi.audioEffect.effect.engineConfig.latencyMs.value; }

    WebUiEffect<SwellEffect> webUi;
};

TEST_F(PageMessages, ReadyInAnyFormAsksForTheEntireState) {
    for (const Bytes& message : {text("ready"), array({text("ready")}),
                                 array({text("ready"), number(1), number(2)}), tagged(text("ready"))}) {
        handle(message);
        EXPECT_TRUE(entireStateRequested());
        EXPECT_EQ(drain().size(), 1u);
    }
}

TEST_F(PageMessages, OtherTextsAndShapesAreIgnored) {
    const Bytes chunkedReady = {0x7F, 0x62, 'r', 'e', 0x63, 'a', 'd', 'y', 0xFF};
    const Bytes cutShort = {0x65, 'r', 'e', 'a'}; // claims five bytes, holds three
    const std::vector<Bytes> ignored = {
        text("Ready"),
        text("readyx"),
        chunkedReady,
        cutShort,
        array({number(1), number(2)}),
        array({}),
        number(3),
        {0x43, 1, 2, 3},
        {},
        {0x82},
        {0x9F, 0xFF},
        array({text("state"), number(5)}),
        array({text("state")}),
        array({text("state"), tagged(latencyEdit())}),
    };
    for (const Bytes& message : ignored) {
        handle(message);
        EXPECT_FALSE(entireStateRequested());
        EXPECT_TRUE(drain().empty());
        EXPECT_EQ(latencyMs(), 10.0);
    }
}

TEST_F(PageMessages, MetersSetTheCountersInSamplesOfTheCurrentRate) {
    struct Case {
        double sampleRate;
        Bytes message;
        std::int32_t interval;
        std::int32_t hold;
    };
    const Case cases[] = {
        {48000.0, array({text("meters"), number(0.02), number(0.3)}), 960, 14400},
        {44100.0, array({text("meters"), number(0.1), number(0.3)}), 4410, 13230},
        {48000.0, array({text("meters")}), 0, 0},
        {48000.0, array({text("meters"), number(0.1)}), 4800, 0},
        {48000.0, array({text("meters"), number(1e10), number(0.3)}), INT32_MIN, 14400},
        {48000.0, array({text("meters"), number(std::nan("")), text("x")}), INT32_MIN, 0},
    };
    for (const Case& c : cases) {
        webUi.audioEffect.config.sampleRate = c.sampleRate;
        handle(c.message);
        EXPECT_EQ(webUi.meterIntervalSamples.load(), c.interval);
        EXPECT_EQ(webUi.meterHoldSamples.load(), c.hold);
    }
}

TEST_F(PageMessages, StateMessagesAndBareMapsAreTheSameEdit) {
    for (const Bytes& message :
         {latencyEdit(), array({text("state"), latencyEdit()}), tagged(latencyEdit())}) {
        webUi.audioEffect.effect.engineConfig.latencyMs.value = 10.0;
        handle(message);
        EXPECT_NEAR(latencyMs(), 8.0, 1e-12);
        EXPECT_EQ(drain().size(), 2u); // the path message, then the echo
    }
}

} // namespace
} // namespace zelvane

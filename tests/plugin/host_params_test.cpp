/*
 * Tests the bridge between PitchShifterParams fields and a CLAP host. buildHostParams fills a
 * HostParamList with one HostParam per field. The tests then check how each entry is described,
 * how values are formatted and parsed as text, and how field values and host values convert in
 * both directions. They also check how an event finds its entry, and how marked value and gesture
 * reports leave through sendParamEvents. Entries point into the fixture's params, so a test that
 * writes a params field changes what currentHostValue and the sent reports show. Reports are
 * marked by one caller and sent by another, and they must always leave in the order begin, value,
 * end.
 */
#include "plugin/host_params.h"

#include "params/effect_params.h"
#include "tests/support/clap_event_lists.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace zelvane {
namespace {

constexpr clap_id kLatencyMsId = 0x06A04C69; // "engineConfig" NUL "latencyMs" NUL
// Ids come from a CRC-32 over the field's path, with the result complemented. The top-level
// channelMode hashes only its own name, while the nested field chains its group name into its own
// name, as the latency id's comment lists.
const clap_id kChannelModeId = ~crc32Update(kCrc32Initial, "channelMode", true);
// A lambda gives the chained hash a single initializer expression.
const clap_id kIterationsId = [] {
    return ~crc32Update(crc32Update(kCrc32Initial, "engineConfig", true), "iterationsLog2", true);
}();

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

class HostParams : public ::testing::Test {
protected:
    // Entries hold pointers into params, so params is declared first; members are destroyed in
    // reverse order, which removes list before params.
    HostParams() { buildHostParams(params, list); }

    // Throwing rather than returning null makes a missing id fail the test with the id in its
    // message.
    HostParam& entry(clap_id id) {
        HostParam* found = findHostParam(list, id);
        if (found == nullptr) throw std::runtime_error("no parameter " + std::to_string(id));
        return *found;
    }

    // The buffer is prefilled with '#' so that any byte hostValueToText leaves unwritten shows up.
    // A capacity below 64 exercises truncation, and the capacity must never exceed the 64-byte
    // buffer.
    std::string text(clap_id id, double value, std::uint32_t capacity = 64) {
        char buffer[64];
        std::memset(buffer, '#', sizeof buffer);
        EXPECT_TRUE(hostValueToText(entry(id), value, buffer, capacity));
        return buffer;
    }

    PitchShifterParams params;
    HostParamList list;
};

TEST_F(HostParams, DescribeRangesAsUnitPositionsAndSteppedAsTheirIntegers) {
    // Every entry's cookie points at the entry itself, its field index equals its position, and
    // its module text is NUL-terminated.
    ASSERT_FALSE(list.empty());
    for (std::size_t i = 0; i < list.size(); ++i) {
        const HostParam& e = list[i];
        EXPECT_EQ(e.clapInfo.cookie, &e);
        EXPECT_EQ(e.rangeField ? e.rangeField->index : e.steppedField->index, i);
        // All three report counters start at 1; later tests compare against this start to show
        // that no report was made.
        EXPECT_EQ(e.valueReported.load(), 1);
        EXPECT_EQ(e.gestureBeginReported.load(), 1);
        EXPECT_EQ(e.gestureEndReported.load(), 1);
        EXPECT_EQ(e.clapInfo.module[sizeof e.clapInfo.module - 1], '\0');
    }

    const clap_param_info& latency = entry(kLatencyMsId).clapInfo;
    EXPECT_EQ(latency.flags, CLAP_PARAM_IS_AUTOMATABLE);
    EXPECT_STREQ(latency.name, "latency");
    EXPECT_STREQ(latency.module, "Engine");
    EXPECT_EQ(latency.min_value, 0.0);
    EXPECT_EQ(latency.max_value, 1.0);
    // Range fields are exposed to the host as positions 0 to 1, so the default is mapped back with
    // fromUnit to get 10 ms.
    EXPECT_NEAR(entry(kLatencyMsId).rangeInfo->fromUnit(latency.default_value), 10.0, 1e-12);

    const clap_param_info& channels = entry(kChannelModeId).clapInfo;
    EXPECT_EQ(channels.flags, CLAP_PARAM_IS_AUTOMATABLE | CLAP_PARAM_IS_STEPPED);
    EXPECT_STREQ(channels.name, "channels");
    EXPECT_STREQ(channels.module, ""); // top-level fields stand at the root
    EXPECT_EQ(channels.min_value, 0.0);
    EXPECT_EQ(channels.max_value, 1.0);
    // The stepped field also spans 0 to 1, and its default is the integer 1.
    EXPECT_EQ(channels.default_value, 1.0);
}

// A 300-byte name must be cut to CLAP_NAME_SIZE - 1 bytes. The 'x' placed in the last byte must be
// overwritten with a NUL, otherwise strlen would run past the array.
TEST(HostParamName, IsCutTo255BytesAndZeroFilled) {
    ParamStepped field{0};
    HostParam entry{};
    entry.steppedField = &field;
    entry.steppedInfo.emplace(0).setNameDesc(std::string(300, 'n'), "");
    entry.clapInfo.name[CLAP_NAME_SIZE - 1] = 'x';
    describeForHost(entry);
    EXPECT_EQ(std::strlen(entry.clapInfo.name), CLAP_NAME_SIZE - 1);
}

TEST_F(HostParams, FormatAndParseHostValues) {
    // For the stepped channel mode, 0.5 rounds up to 1 ("full") and 0.49 rounds down to 0
    // ("mono"). Capacity 4 leaves room for three characters plus the NUL.
    EXPECT_EQ(text(kChannelModeId, 0.5), "full"); // halves round away from zero
    EXPECT_EQ(text(kChannelModeId, 0.49), "mono");
    EXPECT_EQ(text(kChannelModeId, 0.5, 4), "ful");
    // The latency ends of the unit range map to 2 ms and 15 ms.
    EXPECT_EQ(text(kLatencyMsId, 0.0), "2ms");
    EXPECT_EQ(text(kLatencyMsId, 1.0), "15ms");

    char untouched = '#';
    // A zero capacity writes nothing but still counts as success, while a NaN value fails.
    EXPECT_TRUE(hostValueToText(entry(kLatencyMsId), 0.5, &untouched, 0));
    EXPECT_EQ(untouched, '#');
    EXPECT_FALSE(hostValueToText(entry(kChannelModeId), kNaN, &untouched, 1));

    EXPECT_EQ(hostTextToValue(entry(kChannelModeId), "full"), 1.0);
    // Text that overflows an integer or a double, and a null pointer, all give no value.
    EXPECT_EQ(hostTextToValue(entry(kChannelModeId), "99999999999"), std::nullopt);
    EXPECT_EQ(hostTextToValue(entry(kLatencyMsId), "1e999"), std::nullopt);
    EXPECT_EQ(hostTextToValue(entry(kLatencyMsId), nullptr), std::nullopt);
    EXPECT_NEAR(*hostTextToValue(entry(kLatencyMsId), "8ms"), 0.5, 1e-12);
    // Parsing does not clamp, so 20 ms lands above the top of the unit range.
    EXPECT_GT(*hostTextToValue(entry(kLatencyMsId), "20"), 1.0); // beyond the high end
}

// A field value below the range (1 ms) gives 0, one above it (20 ms) gives 1, and NaN falls back
// to the declared default.
TEST_F(HostParams, CurrentValueIsFiniteAndWithinTheDeclaredRange) {
    HostParam& latency = entry(kLatencyMsId);
    struct Case {
        double fieldValue;
        double hostValue;
    } cases[] = {
        {2.0, 0.0}, {15.0, 1.0}, {1.0, 0.0}, {20.0, 1.0}, {kNaN, latency.clapInfo.default_value},
    };
    for (const Case& c : cases) {
        params.engineConfig.latencyMs.value = c.fieldValue;
        EXPECT_NEAR(currentHostValue(latency), c.hostValue, 1e-12) << c.fieldValue;
    }
    // Huge and infinite field values must still map into 0..1.
    for (double far : {1e300, -1e300, std::numeric_limits<double>::infinity()}) {
        params.engineConfig.latencyMs.value = far;
        const double hostValue = currentHostValue(latency);
        EXPECT_TRUE(hostValue >= 0.0 && hostValue <= 1.0) << far << " gives " << hostValue;
    }
    // A stepped value of 7, beyond the maximum, reads as the top position 1.
    params.channelMode.value = 7;
    EXPECT_EQ(currentHostValue(entry(kChannelModeId)), 1.0);
}

// A cookie naming an entry in the list wins. If that entry's id differs from the event's id, the
// lookup gives nullptr instead of falling back.
TEST_F(HostParams, EventFindsItsEntryByOwnCookieElseById) {
    HostParam& latency = entry(kLatencyMsId);
    HostParam& channels = entry(kChannelModeId);
    int foreign = 0;
    EXPECT_EQ(hostParamOfEvent(list, test::paramValueEvent(0, kLatencyMsId, 0, &latency)), &latency);
    EXPECT_EQ(hostParamOfEvent(list, test::paramValueEvent(0, kLatencyMsId, 0, &channels)), nullptr);
    // A cookie outside the list, or no cookie at all, falls back to finding the entry by id.
    EXPECT_EQ(hostParamOfEvent(list, test::paramValueEvent(0, kLatencyMsId, 0, &foreign)), &latency);
    EXPECT_EQ(hostParamOfEvent(list, test::paramValueEvent(0, kLatencyMsId, 0)), &latency);
    EXPECT_EQ(hostParamOfEvent(list, test::paramValueEvent(0, 12345, 0)), nullptr);
}

// Iterations is stepped with a top of 3. 2.5 rounds up to 3, 2.49 rounds down to 2, -2.5 ends at
// 0, and 1e12 clamps to 3.
TEST_F(HostParams, HostValuesAreRoundedClampedAndNaNIgnored) {
    HostParam& iterations = entry(kIterationsId);
    struct Case {
        double hostValue;
        std::int32_t stored;
    } cases[] = {{2.5, 3}, {2.49, 2}, {0.5, 1}, {-2.5, 0}, {1e12, 3}};
    for (const Case& c : cases) {
        applyHostValue(iterations, c.hostValue);
        EXPECT_EQ(params.engineConfig.iterationsLog2.value, c.stored) << c.hostValue;
    }
    // applyHostValue returns false when the stored value would not change, as here where 3.2
    // rounds to the current 3, and also for NaN.
    EXPECT_FALSE(applyHostValue(iterations, 3.2)); // rounds to the value it has
    EXPECT_FALSE(applyHostValue(iterations, kNaN));
    EXPECT_EQ(params.engineConfig.iterationsLog2.value, 3);

    HostParam& latency = entry(kLatencyMsId);
    // Unit 0.5 stores 8 ms, and the host value 7.0 clamps to 15 ms.
    EXPECT_TRUE(applyHostValue(latency, 0.5));
    EXPECT_NEAR(params.engineConfig.latencyMs.value, 8.0, 1e-12);
    EXPECT_FALSE(applyHostValue(latency, 0.5));
    EXPECT_TRUE(applyHostValue(latency, 7.0));
    EXPECT_NEAR(params.engineConfig.latencyMs.value, 15.0, 1e-12);
    EXPECT_FALSE(applyHostValue(latency, kNaN));
    EXPECT_NEAR(params.engineConfig.latencyMs.value, 15.0, 1e-12);
    // A value that came from the host is not reported back to it.
    EXPECT_EQ(latency.valueReported.load(), 1);
}

TEST_F(HostParams, DueReportsLeaveAsBeginValueEndWithTheLatestValue) {
    test::OutputEvents out;
    // With nothing marked, a send emits no events.
    sendParamEvents(list, *out.list());
    EXPECT_EQ(out.size(), 0u);

    HostParam& latency = entry(kLatencyMsId);
    // A begin, two value marks and an end collapse into three events. The single value event
    // carries the latest field value, 15 ms, which is unit 1.
    markGestureReport(latency, true);
    params.engineConfig.latencyMs.value = 2.0;
    markValueReport(latency);
    params.engineConfig.latencyMs.value = 15.0;
    markValueReport(latency);
    markGestureReport(latency, false);
    sendParamEvents(list, *out.list());

    ASSERT_EQ(out.size(), 3u);
    const std::uint16_t types[] = {CLAP_EVENT_PARAM_GESTURE_BEGIN, CLAP_EVENT_PARAM_VALUE,
                                   CLAP_EVENT_PARAM_GESTURE_END};
    // These sizes match the CLAP gesture and value event structs in bytes.
    const std::uint32_t sizes[] = {20, 56, 20};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(out.header(i).type, types[i]);
        EXPECT_EQ(out.header(i).size, sizes[i]);
        EXPECT_EQ(out.header(i).time, 0u);
        EXPECT_EQ(out.header(i).space_id, CLAP_CORE_EVENT_SPACE_ID);
        EXPECT_EQ(out.header(i).flags, 0u);
    }
    const auto value = out.as<clap_event_param_value>(1);
    EXPECT_EQ(value.param_id, kLatencyMsId);
    EXPECT_EQ(value.cookie, &latency);
    // In CLAP, -1 in these fields means the value applies to every note, port, channel and key.
    EXPECT_EQ(value.note_id, -1);
    EXPECT_EQ(value.port_index, -1);
    EXPECT_EQ(value.channel, -1);
    EXPECT_EQ(value.key, -1);
    EXPECT_NEAR(value.value, 1.0, 1e-12);
    EXPECT_EQ(out.as<clap_event_param_gesture>(2).param_id, kLatencyMsId);

    // Sent reports are cleared, so a second send emits nothing.
    out.clear();
    sendParamEvents(list, *out.list());
    EXPECT_EQ(out.size(), 0u);
}

TEST_F(HostParams, RefusedValueStaysDueAndHoldsBackItsGestureEnd) {
    HostParam& channels = entry(kChannelModeId);
    markGestureReport(channels, true);
    markValueReport(channels);
    markGestureReport(channels, false);

    test::OutputEvents out;
    // With every push refused, the begin is lost and the value stays due. The end is held back
    // behind the pending value, so it is never tried.
    out.refusing = true;
    sendParamEvents(list, *out.list());
    EXPECT_EQ(out.refused, 2u); // the begin is lost, the end not tried

    out.refusing = false;
    // The retry sends the remembered value before the end.
    sendParamEvents(list, *out.list());
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out.header(0).type, CLAP_EVENT_PARAM_VALUE);
    EXPECT_EQ(out.as<clap_event_param_value>(0).value, 1.0);
    EXPECT_EQ(out.header(1).type, CLAP_EVENT_PARAM_GESTURE_END);
}

// The main thread can mark reports at any moment of a send on the audio
// thread; here, a last value and the end arrive while the first value leaves.
TEST_F(HostParams, ReportsMarkedDuringASendLeaveInOrderWithTheNext) {
    HostParam& latency = entry(kLatencyMsId);
    markGestureReport(latency, true);
    markValueReport(latency);
    test::OutputEvents out;
    bool marked = false;
    // The hook fires once, after the begin has been pushed, while the first send is still working.
    // The marked flag keeps it from firing again on later pushes.
    out.duringPush = [&] {
        if (marked || out.size() != 1) return;
        marked = true;
        params.engineConfig.latencyMs.value = 15.0;
        markValueReport(latency);
        markGestureReport(latency, false);
    };
    sendParamEvents(list, *out.list());
    sendParamEvents(list, *out.list());

    const std::uint16_t expected[] = {CLAP_EVENT_PARAM_GESTURE_BEGIN, CLAP_EVENT_PARAM_VALUE,
                                      CLAP_EVENT_PARAM_VALUE, CLAP_EVENT_PARAM_GESTURE_END};
    ASSERT_EQ(out.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(out.header(i).type, expected[i]) << i;
    // The value marked mid-send leaves as its own event after the first one, and the end follows
    // it, not the earlier value.
    EXPECT_NEAR(out.as<clap_event_param_value>(2).value, 1.0, 1e-12);
}

TEST_F(HostParams, HostQueryDropsTheDueValueButNotTheGestures) {
    HostParam& latency = entry(kLatencyMsId);
    markGestureReport(latency, true);
    markValueReport(latency);
    // hostReadsValue returns exactly the current host value and clears the due value report. The
    // gesture begin stays due and is the only event sent.
    EXPECT_NEAR(hostReadsValue(latency), currentHostValue(latency), 0.0);

    test::OutputEvents out;
    sendParamEvents(list, *out.list());
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out.header(0).type, CLAP_EVENT_PARAM_GESTURE_BEGIN);
}

} // namespace
} // namespace zelvane

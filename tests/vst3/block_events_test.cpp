#include "tests/support/vst3_host_objects.h"
#include "vst3/block_events.h"
#include "vst3/param_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace zelvane::vst3 {
namespace {

// A plug-in list of three parameters: two continuous over [0, 1] and,
// between them, one stepped over [0, 4] with the top bit set on its CLAP id.
struct ThreeParams {
    ThreeParams() {
        table.count = [](const clap_plugin*) noexcept -> std::uint32_t { return 3; };
        table.get_info = [](const clap_plugin*, std::uint32_t index, clap_param_info* info) noexcept {
            *info = clap_param_info{};
            const bool stepped = index == 1;
            info->id = stepped ? 0x80000020u : 10u + 20u * index;
            info->flags = stepped ? CLAP_PARAM_IS_STEPPED : 0u;
            info->max_value = stepped ? 4.0 : 1.0;
            return true;
        };
        map.build(nullptr, &table);
    }
    clap_plugin_params table{};
    ParamMap map;
};

std::vector<const clap_event_header*> eventsOf(const BlockEvents& events) {
    std::vector<const clap_event_header*> all;
    for (std::uint32_t i = 0; i < events.list()->size(events.list()); ++i)
        all.push_back(events.list()->get(events.list(), i));
    return all;
}

TEST(BlockEvents, EveryPointBecomesAnEventInTimeOrder) {
    ThreeParams params;
    test::ParameterChanges changes;
    changes.add(10, 50, 0.25);
    changes.add(10, 10, 0.5);
    changes.add(0x20, 10, 0.5); // stepped: 0.5 of five steps is step 2
    changes.add(0x20, 70, 1.0);
    BlockEvents events;
    events.addParameterChanges(&changes, params.map, 64);
    events.sort();
    const auto all = eventsOf(events);
    ASSERT_EQ(all.size(), 4u);
    struct Expected {
        std::uint32_t time;
        clap_id id;
        double value;
    };
    const Expected expected[] = {
        {10, 10, 0.5}, {10, 0x80000020u, 2.0}, {50, 10, 0.25}, {63, 0x80000020u, 4.0}};
    for (std::size_t i = 0; i < all.size(); ++i) {
        ASSERT_EQ(all[i]->type, CLAP_EVENT_PARAM_VALUE);
        const auto& value = *reinterpret_cast<const clap_event_param_value*>(all[i]);
        EXPECT_EQ(value.header.time, expected[i].time) << i;
        EXPECT_EQ(value.param_id, expected[i].id) << i;
        EXPECT_EQ(value.value, expected[i].value) << i;
    }
    EXPECT_EQ(events.list()->get(events.list(), 4), nullptr);
}

TEST(BlockEvents, PassesOverUnknownIdsAndNonNumbers) {
    ThreeParams params;
    test::ParameterChanges changes;
    changes.add(11, 0, 0.5);
    changes.add(10, 0, std::numeric_limits<double>::quiet_NaN());
    changes.add(10, -7, 2.0); // before the block, past the range: both ends
    BlockEvents events;
    events.addParameterChanges(&changes, params.map, 64);
    events.addParameterChanges(nullptr, params.map, 64);
    ASSERT_EQ(events.size(), 1u);
    const auto& value = *reinterpret_cast<const clap_event_param_value*>(eventsOf(events)[0]);
    EXPECT_EQ(value.header.time, 0u);
    EXPECT_EQ(value.value, 1.0);
}

// The value events of one parameter, in list order, as (time, value).
std::vector<std::pair<std::uint32_t, double>> pointsOf(const BlockEvents& events, clap_id id) {
    std::vector<std::pair<std::uint32_t, double>> points;
    for (const clap_event_header* header : eventsOf(events)) {
        if (header->type != CLAP_EVENT_PARAM_VALUE) continue;
        const auto& value = *reinterpret_cast<const clap_event_param_value*>(header);
        if (value.param_id == id) points.emplace_back(value.header.time, value.value);
    }
    return points;
}

bool inTimeOrder(const BlockEvents& events) {
    const auto all = eventsOf(events);
    return std::is_sorted(all.begin(), all.end(), [](const clap_event_header* a, const clap_event_header* b) {
        return a->time < b->time;
    });
}

// A ramp of 10,000 points over 64 samples beside a queue of one point: the
// ramp keeps the last point of every sample it touches, up to its end, and
// the single point is kept.
TEST(BlockEvents, DensePointsKeepTheLastOfEachSampleAndEveryQueue) {
    ThreeParams params;
    test::ParameterChanges changes;
    constexpr int32 kPoints = 10000;
    constexpr int32 kFrames = 64;
    for (int32 i = 0; i < kPoints; ++i) changes.add(10, i * kFrames / kPoints, double(i) / (kPoints - 1));
    changes.add(0x20, 5, 1.0);
    BlockEvents events;
    events.addParameterChanges(&changes, params.map, kFrames);
    events.sort();
    EXPECT_TRUE(inTimeOrder(events));
    const auto ramp = pointsOf(events, 10);
    ASSERT_EQ(ramp.size(), std::size_t(kFrames));
    for (int32 t = 0; t < kFrames; ++t) {
        const int32 lastAtT = ((t + 1) * kPoints - 1) / kFrames; // the last i with i * 64 / 10000 == t
        EXPECT_EQ(ramp[std::size_t(t)], std::make_pair(std::uint32_t(t), double(lastAtT) / (kPoints - 1)));
    }
    EXPECT_EQ(pointsOf(events, 0x80000020u), (std::vector<std::pair<std::uint32_t, double>>{{5, 4.0}}));
}

// More points than room, each at its own sample: every queue keeps an even
// spread in proportion to its points, its last among them, and a queue of
// one point keeps it; the room is filled but never overrun, and notes keep
// their own room.
TEST(BlockEvents, QueuesBeyondTheRoomAreThinnedEvenlyToTheirEnds) {
    ThreeParams params;
    test::ParameterChanges changes;
    constexpr int32 kFrames = 30000;
    for (int32 i = 0; i < 10000; ++i) changes.add(10, i * 3, i / 9999.0);
    for (int32 i = 0; i < 3000; ++i) changes.add(0x20, i * 3, 4.0 * i / 2999.0);
    changes.add(50, 100, 0.25);
    test::EventList notes;
    notes.addNote(true, 7, 60, 0.5f);
    BlockEvents events;
    events.addParameterChanges(&changes, params.map, kFrames);
    events.addNotes(&notes, kFrames);
    events.sort();
    EXPECT_TRUE(inTimeOrder(events));
    const auto ramp = pointsOf(events, 10);
    const auto steps = pointsOf(events, 0x80000020u);
    const std::size_t taken = ramp.size() + steps.size() + 1;
    EXPECT_LE(taken, BlockEvents::kParamCapacity);
    EXPECT_GE(taken, BlockEvents::kParamCapacity - 3) << "the room is used";
    EXPECT_NEAR(double(ramp.size()) / double(steps.size()), 10000.0 / 3000.0, 0.01);
    EXPECT_EQ(ramp.back(), std::make_pair(std::uint32_t(9999 * 3), 1.0));
    EXPECT_EQ(steps.back(), std::make_pair(std::uint32_t(2999 * 3), 4.0));
    EXPECT_EQ(pointsOf(events, 50), (std::vector<std::pair<std::uint32_t, double>>{{100, 0.25}}));
    for (const auto* points : {&ramp, &steps}) {
        std::uint32_t widest = 0;
        for (std::size_t i = 1; i < points->size(); ++i)
            widest = std::max(widest, (*points)[i].first - (*points)[i - 1].first);
        const double even = double(points->back().first - points->front().first) / double(points->size() - 1);
        EXPECT_LE(widest, 1.5 * even);
    }
    const auto all = eventsOf(events);
    ASSERT_EQ(all.size(), taken + 1);
    EXPECT_EQ(std::count_if(all.begin(), all.end(),
                            [](const clap_event_header* e) { return e->type == CLAP_EVENT_NOTE_ON; }),
              1);
}

} // namespace
} // namespace zelvane::vst3

#include "tests/support/vst3_host_objects.h"
#include "vst3/block_events.h"
#include "vst3/param_map.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace zelvane::vst3 {
namespace {

// A plug-in list of two parameters, one continuous over [0, 1] and one
// stepped over [0, 4], with the top bit set on the second's CLAP id.
struct TwoParams {
    TwoParams() {
        table.count = [](const clap_plugin*) noexcept -> std::uint32_t { return 2; };
        table.get_info = [](const clap_plugin*, std::uint32_t index, clap_param_info* info) noexcept {
            *info = clap_param_info{};
            info->id = index == 0 ? 10u : 0x80000020u;
            info->flags = index == 0 ? 0u : CLAP_PARAM_IS_STEPPED;
            info->max_value = index == 0 ? 1.0 : 4.0;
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
    TwoParams params;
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

TEST(BlockEvents, PassesOverUnknownIdsNonNumbersAndWhatDoesNotFit) {
    TwoParams params;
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

    test::ParameterChanges flood;
    for (std::size_t i = 0; i < BlockEvents::kCapacity + 10; ++i) flood.add(10, 0, 0.5);
    events.clear();
    events.addParameterChanges(&flood, params.map, 64);
    EXPECT_EQ(events.size(), BlockEvents::kCapacity);
}

} // namespace
} // namespace zelvane::vst3

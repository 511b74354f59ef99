#include "tests/support/vst3_host_objects.h"
#include "vst3/host_timers.h"

#include <gtest/gtest.h>

#if defined(_WIN32)
#include "editor/platform/win32_api.h"
#endif

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

namespace zelvane::vst3 {
namespace {

struct Fired {
    std::vector<clap_id> ids;
};

// The plug-in's timers and the tick wait for a run loop, then run on it at
// their periods, and leave it when it goes.
TEST(HostTimers, RunOnTheHostsRunLoopWhileOneIsAttached) {
    Fired fired;
    HostTimers timers([](void* context, clap_id id) { static_cast<Fired*>(context)->ids.push_back(id); },
                      &fired);
    clap_id first = 99;
    clap_id second = 99;
    ASSERT_TRUE(timers.add(40, first));
    ASSERT_TRUE(timers.add(100, second));
    EXPECT_NE(first, second);
    clap_id none = 99;
    EXPECT_FALSE(timers.add(0, none));
    EXPECT_EQ(none, 99u);

#if !defined(_WIN32)
    test::RecordingRunLoop loop;
    timers.attachRunLoop(&loop);
    // One timer of the run loop, the beat, carries them all.
    ASSERT_EQ(loop.timers.size(), 1u);
    EXPECT_EQ(loop.timers.begin()->second, HostTimers::kBeatPeriodMs);
    loop.fireAll();
    std::sort(fired.ids.begin(), fired.ids.end());
    EXPECT_EQ(fired.ids, (std::vector<clap_id>{first, second, HostTimers::kTickId}));

    // Beats as fast as they come for 200 ms, and one after: each timer fires
    // again once its period is over, at most once per period less half a beat.
    fired.ids.clear();
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(200)) {
        loop.fireAll();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    loop.fireAll();
    const auto fires = [&](clap_id id) { return std::count(fired.ids.begin(), fired.ids.end(), id); };
    for (const auto& [id, most] :
         {std::pair{second, 2}, std::pair{first, 7}, std::pair{HostTimers::kTickId, 10}}) {
        EXPECT_GE(fires(id), 1) << id;
        EXPECT_LE(fires(id), most) << id;
    }

    EXPECT_TRUE(timers.remove(first));
    EXPECT_FALSE(timers.remove(first));
    EXPECT_FALSE(timers.remove(HostTimers::kTickId)) << "the tick is the adapter's own";
    EXPECT_EQ(timers.count(), 2u);
    timers.attachRunLoop(nullptr);
    EXPECT_TRUE(loop.timers.empty());
#endif
}

#if !defined(_WIN32)
// A timer's call that adds or removes timers (an editor closing or opening
// again from the tick) changes nothing on the host's run loop while it
// calls: a removed timer fires no more, an added one from the next beat.
TEST(HostTimers, TimersChangedDuringAFireLeaveTheRunLoopAlone) {
    struct Plugin {
        HostTimers* timers = nullptr;
        clap_id old = CLAP_INVALID_ID;
        clap_id added = CLAP_INVALID_ID;
        std::vector<clap_id> fired;
    } plugin;
    HostTimers timers(
        [](void* context, clap_id id) {
            auto& self = *static_cast<Plugin*>(context);
            self.fired.push_back(id);
            if (id != HostTimers::kTickId || self.added != CLAP_INVALID_ID) return;
            EXPECT_TRUE(self.timers->remove(self.old));
            EXPECT_TRUE(self.timers->add(16, self.added));
        },
        &plugin);
    plugin.timers = &timers;
    ASSERT_TRUE(timers.add(16, plugin.old));
    test::RecordingRunLoop loop;
    timers.attachRunLoop(&loop);

    loop.fireAll();
    EXPECT_EQ(plugin.fired, std::vector<clap_id>{HostTimers::kTickId});
    loop.fireAll();
    EXPECT_EQ(plugin.fired.back(), plugin.added);
    EXPECT_EQ(std::count(plugin.fired.begin(), plugin.fired.end(), plugin.old), 0);
    EXPECT_EQ(loop.changesWhileFiring, 0u);
    EXPECT_EQ(loop.timers.size(), 1u);
    timers.attachRunLoop(nullptr);
}
#endif

#if defined(_WIN32)
// On Windows the tick runs from the thread's message loop from the start,
// with no editor open: a host's main thread pumps messages all the time.
TEST(HostTimers, TickFromTheMessageLoopOnWindows) {
    Fired fired;
    HostTimers timers([](void* context, clap_id id) { static_cast<Fired*>(context)->ids.push_back(id); },
                      &fired);
    // Up to five seconds for a 30 ms timer: only a tick that never comes fails.
    for (int waits = 0; fired.ids.empty() && waits < 50; ++waits) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    }
    ASSERT_FALSE(fired.ids.empty());
    EXPECT_EQ(fired.ids.front(), HostTimers::kTickId);
}
#endif

} // namespace
} // namespace zelvane::vst3

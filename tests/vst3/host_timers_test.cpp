#include "tests/support/vst3_host_objects.h"
#include "vst3/host_timers.h"

#include <gtest/gtest.h>

#if defined(_WIN32)
#include "editor/platform/win32_api.h"
#endif

#include <algorithm>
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
    ASSERT_EQ(loop.timers.size(), 3u);
    std::vector<uint64> periods;
    for (auto& [handler, period] : loop.timers) periods.push_back(period);
    std::sort(periods.begin(), periods.end());
    EXPECT_EQ(periods, (std::vector<uint64>{HostTimers::kTickPeriodMs, 40, 100}));
    loop.fireAll();
    std::sort(fired.ids.begin(), fired.ids.end());
    EXPECT_EQ(fired.ids, (std::vector<clap_id>{first, second, HostTimers::kTickId}));

    EXPECT_TRUE(timers.remove(first));
    EXPECT_FALSE(timers.remove(first));
    EXPECT_FALSE(timers.remove(HostTimers::kTickId)) << "the tick is the adapter's own";
    EXPECT_EQ(loop.timers.size(), 2u);
    timers.attachRunLoop(nullptr);
    EXPECT_TRUE(loop.timers.empty());
#endif
}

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

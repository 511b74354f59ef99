// The plug-in's own wake-up thread against the main thread that resumes and
// destroys it, as the editor's service uses it with a host that offers
// neither timers nor descriptor watching.
#include "plugin/wakeup_thread.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <thread>

namespace zelvane {
namespace {

TEST(WakeupThreadTsan, WakesOncePerResumeAndStopsWhileWaiting) {
    int signal[2];
    ASSERT_EQ(pipe(signal), 0);
    std::atomic<int> wakes{0};
    {
        WakeupThread thread(signal[0], [&wakes] { wakes.fetch_add(1); });
        ASSERT_EQ(write(signal[1], "x", 1), 1);
        for (int round = 1; round <= 100; ++round) {
            while (wakes.load() < round) std::this_thread::yield();
            // The descriptor stays readable: each resume brings one wake more.
            thread.resume();
        }
        // Destroyed while it waits for the next resume, or polls again.
    }
    EXPECT_GE(wakes.load(), 100);
    close(signal[0]);
    close(signal[1]);
}

} // namespace
} // namespace zelvane

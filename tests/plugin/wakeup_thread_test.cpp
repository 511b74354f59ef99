// The plug-in's own thread for hosts that neither watch descriptors nor give
// timers.
#if defined(__linux__)

#include "plugin/wakeup_thread.h"
#include "tests/support/process_census.h"

#include <gtest/gtest.h>

#include <sys/eventfd.h>
#include <unistd.h>

#include <memory>
#include <vector>

namespace zelvane {
namespace {

// A signal sent to the host's process goes to a thread of the host's, never
// to the plug-in's.
TEST(WakeupThread, TakesNoSignal) {
    const int descriptor = eventfd(0, EFD_CLOEXEC);
    ASSERT_GE(descriptor, 0);
    std::unique_ptr<WakeupThread> thread;
    const std::vector<pid_t> started =
        test::threadsStartedBy([&] { thread = std::make_unique<WakeupThread>(descriptor, [] {}); });
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(test::blockedSignals(started.front()), test::everyBlockableSignal());
    thread.reset();
    close(descriptor);
}

} // namespace
} // namespace zelvane

#endif

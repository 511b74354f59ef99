// The reaper that takes the editor's ended processes off the host's main
// thread, handed children from several threads at once while its own
// thread starts, reaps and ends.
#include "editor/platform/pidfd.h"
#include "editor/platform/process_reaper.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

extern "C" char** environ;

namespace zelvane::platform {
namespace {

// Whether this process has a child left, reaped or not.
bool anyChildLeft() {
    siginfo_t info{};
    return waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) == 0;
}

TEST(ProcessReaperTsan, ChildrenHandedOverFromSeveralThreadsAreAllReaped) {
    ProcessReaper reaper;
    std::vector<std::thread> handing;
    for (int thread = 0; thread < 4; ++thread) {
        handing.emplace_back([&reaper] {
            for (int child = 0; child < 10; ++child) {
                char name[] = "sleep";
                char seconds[] = "600";
                char* arguments[] = {name, seconds, nullptr};
                pid_t pid = -1;
                ASSERT_EQ(posix_spawnp(&pid, "sleep", nullptr, nullptr, arguments, environ), 0);
                const int pidfd = pidfdOpen(pid);
                ASSERT_GE(pidfd, 0);
                pidfdSendSignal(pidfd, SIGKILL);
                reaper.reap(pidfd, pid);
                if (child % 3 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    }
    for (std::thread& thread : handing) thread.join();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (anyChildLeft() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(anyChildLeft());
}

} // namespace
} // namespace zelvane::platform

// The editor's program as the plug-in starts and ends it: its process
// group, and the reaper that takes ended
// children off the host's main thread.
#if defined(__linux__)

#include "editor/platform/pidfd.h"
#include "editor/platform/process_reaper.h"
#include "editor/platform/view_process.h"
#include "tests/support/process_census.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" char** environ;

namespace zelvane::platform {
namespace {

using namespace std::chrono_literals;

// The program leads a group of its own, which WebKit's processes join and
// end with.
TEST(ViewProcess, LeadsAProcessGroupOfItsOwn) {
    std::optional<ViewProcess> process = startViewProcess();
    ASSERT_TRUE(process.has_value());
    EXPECT_EQ(getpgid(process->pid), process->pid);
    EXPECT_NE(getpgid(process->pid), getpgrp());
    endViewProcess(*process);
}

// A child of ours that runs until it is killed, and its pidfd.
struct Sleeper {
    Sleeper() {
        char name[] = "sleep";
        char seconds[] = "600";
        char* arguments[] = {name, seconds, nullptr};
        EXPECT_EQ(posix_spawnp(&pid, "sleep", nullptr, nullptr, arguments, environ), 0);
        pidfd = pidfdOpen(pid);
        EXPECT_GE(pidfd, 0);
    }
    pid_t pid = -1;
    int pidfd = -1;
};

// Killed children, one stopped among them, are reaped without anyone
// waiting for them; the reaper's thread ends with the last.
TEST(ProcessReaper, ReapsKilledChildrenOffTheCallersThread) {
    ProcessReaper reaper;
    for (int round = 0; round < 2; ++round) {
        std::vector<Sleeper> children(3);
        kill(children[1].pid, SIGSTOP);
        for (const Sleeper& child : children) {
            ASSERT_EQ(pidfdSendSignal(child.pidfd, SIGKILL), 0);
            reaper.reap(child.pidfd);
        }
        EXPECT_TRUE(test::childProcessesGoneWithin(30s)) << "round " << round;
    }
}

// Unloaded while a child it holds still runs: the reaper stops at once and
// leaves the child to whoever reaps the host's children.
TEST(ProcessReaper, StopsAtOnceWhileAChildRunsOn) {
    Sleeper child;
    {
        ProcessReaper reaper;
        reaper.reap(child.pidfd);
    }
    EXPECT_TRUE(test::processAlive(child.pid));
    kill(child.pid, SIGKILL);
    EXPECT_EQ(waitpid(child.pid, nullptr, 0), child.pid);
}

} // namespace
} // namespace zelvane::platform

#endif

// The editor's program as the plug-in starts and ends it: its name, the
// environment it gets, its process group, and the reaper that takes ended
// children off the host's main thread.
#if defined(__linux__)

#include "editor/platform/pidfd.h"
#include "editor/platform/platform.h"
#include "editor/platform/process_reaper.h"
#include "editor/platform/view_process.h"
#include "tests/editor/refused_pidfd_calls.h"
#include "tests/support/process_census.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

extern "C" char** environ;

namespace zelvane::platform {
namespace {

using namespace std::chrono_literals;

std::string procFile(pid_t pid, const char* name) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Ends the program by closing its socket's other end, then waits until it
// has ended (it stays unreaped, so /proc still shows it).
void untilEnded(const ViewProcess& process) {
    shutdown(process.socket, SHUT_WR);
    pollfd watch{.fd = process.pidfd, .events = POLLIN, .revents = 0};
    ASSERT_EQ(poll(&watch, 1, 30000), 1) << "the program never ended";
}

// top, pgrep -x and killall know the program by the name in comm, which
// would otherwise be the number of the descriptor it was started from.
TEST(ViewProcess, GoesByANameUsersFind) {
    std::optional<ViewProcess> process = startViewProcess();
    ASSERT_TRUE(process.has_value());
    untilEnded(*process);
    EXPECT_EQ(procFile(process->pid, "comm"), "zelvane-editor\n");
    endViewProcess(*process);
}

// WebKit's drawing choices reach the program; its inspector server, which
// would let any local process script the page, and its other switches do not.
TEST(ViewProcess, GetsWebKitsDrawingSettingsAndNoOtherSwitches) {
    const char* const passed[] = {"WEBKIT_DISABLE_COMPOSITING_MODE=1", "WEBKIT_DISABLE_DMABUF_RENDERER=1"};
    const char* const kept[] = {"WEBKIT_INSPECTOR_HTTP_SERVER=127.0.0.1:9998",
                                "WEBKIT_INSPECTOR_SERVER=127.0.0.1:9999", "WEBKIT_INJECTED_BUNDLE_PATH=/tmp",
                                "WEBKIT_FORCE_SANDBOX=1"};
    for (const char* entry : passed) putenv(const_cast<char*>(entry));
    for (const char* entry : kept) putenv(const_cast<char*>(entry));
    std::optional<ViewProcess> process = startViewProcess();
    for (const char* entry : passed) unsetenv(std::string(entry, std::string_view(entry).find('=')).c_str());
    for (const char* entry : kept) unsetenv(std::string(entry, std::string_view(entry).find('=')).c_str());
    ASSERT_TRUE(process.has_value());
    // The parent goes on while exec is still setting the program's
    // environment up: it shows in /proc a moment later.
    std::string environment;
    for (int tries = 0; tries < 3000 && environment.empty(); ++tries) {
        environment = procFile(process->pid, "environ");
        if (environment.empty()) std::this_thread::sleep_for(1ms);
    }
    const auto holds = [&](const char* entry) {
        return environment.find(std::string(entry) + '\0') != std::string::npos;
    };
    for (const char* entry : passed) EXPECT_TRUE(holds(entry)) << entry;
    for (const char* entry : kept) EXPECT_FALSE(holds(entry)) << entry;
    endViewProcess(*process);
}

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
            reaper.reap(child.pidfd, child.pid);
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
        reaper.reap(child.pidfd, child.pid);
    }
    EXPECT_TRUE(test::processAlive(child.pid));
    kill(child.pid, SIGKILL);
    EXPECT_EQ(waitpid(child.pid, nullptr, 0), child.pid);
}

// A signal sent to the host's process goes to a thread of the host's, never
// to the reaper's.
TEST(ProcessReaper, ItsThreadTakesNoSignal) {
    ProcessReaper reaper;
    Sleeper child;
    const std::vector<pid_t> started = test::threadsStartedBy([&] { reaper.reap(child.pidfd, child.pid); });
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(test::blockedSignals(started.front()), test::everyBlockableSignal());
    kill(child.pid, SIGKILL);
    EXPECT_TRUE(test::childProcessesGoneWithin(30s));
}

// A host that forks without exec while the reaper's thread runs, and whose
// child then closes an editor of its own: the child has no such thread, and
// still reaps its own.
TEST(ProcessReaper, AForkedChildOfTheHostReapsWhatItEnds) {
    ProcessReaper reaper;
    Sleeper parents;
    const std::vector<pid_t> started =
        test::threadsStartedBy([&] { reaper.reap(parents.pidfd, parents.pid); });
    ASSERT_EQ(started.size(), 1u);
    // Forked once that thread waits, as it does nearly all its life: GCC's
    // AddressSanitizer holds no allocator lock across a fork, so a child
    // forked while the thread allocates, as it does starting up, would find
    // a lock taken for good.
    ASSERT_TRUE(test::threadPollsWithin(started.front(), 30s));
    const pid_t forked = fork();
    ASSERT_GE(forked, 0);
    if (forked == 0) {
        Sleeper own;
        reaper.reap(own.pidfd, own.pid);
        kill(own.pid, SIGKILL);
        // An ended child still takes signal 0 until it is reaped.
        for (int tries = 0; tries < 10000; ++tries) {
            if (kill(own.pid, 0) != 0) _exit(0);
            usleep(1000);
        }
        _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(forked, &status, 0), forked);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the forked child's ended child was never reaped";
    kill(parents.pid, SIGKILL);
    EXPECT_TRUE(test::childProcessesGoneWithin(30s));
}

// A kernel before 5.3, or a sandbox that refuses pidfd_open: no editor, no
// process left behind, and a reason for the host's log.
TEST(ViewProcessRefusal, WithoutPidfdOpenNoEditorOpensAndTheReasonIsGiven) {
    const bool displayNamed = std::getenv("DISPLAY") != nullptr;
    if (!displayNamed) setenv("DISPLAY", ":0", 1);
    for (const int refusal : {ENOSYS, EPERM}) {
        SCOPED_TRACE(refusal);
        Platform& platform = builtInPlatform();
        {
            const test::RefusedPidfdCalls refused(refusal, 0);
            EXPECT_EQ(platform.createWebView(WebViewOptions{}), nullptr);
        }
        const std::string why = platform.whyNoView();
        EXPECT_NE(why.find("pidfd_open"), std::string::npos) << why;
        EXPECT_NE(why.find(std::strerror(refusal)), std::string::npos) << why;
        EXPECT_TRUE(test::childProcesses().empty());
    }
    if (!displayNamed) unsetenv("DISPLAY");
}

// Linux 5.3 cannot wait on a pidfd (EINVAL), and a sandbox may refuse it:
// ended children are still reaped, by their ids while the pidfds say they
// are ours, and one reaped by others is known as reaped.
TEST(ViewProcessRefusal, WithoutWaitingOnPidfdsEndedChildrenAreStillReaped) {
    for (const int refusal : {EINVAL, EPERM}) {
        SCOPED_TRACE(refusal);
        const test::RefusedPidfdCalls refused(0, refusal);
        {
            ProcessReaper reaper;
            std::vector<Sleeper> children(3);
            for (const Sleeper& child : children) {
                reaper.reap(child.pidfd, child.pid);
                kill(child.pid, SIGKILL);
            }
            EXPECT_TRUE(test::childProcessesGoneWithin(30s));
        }
        std::optional<ViewProcess> process = startViewProcess();
        ASSERT_TRUE(process.has_value());
        endViewProcess(*process);
        EXPECT_TRUE(test::childProcessesGoneWithin(30s));

        Sleeper other;
        EXPECT_FALSE(reapedAlready(other.pidfd));
        kill(other.pid, SIGKILL);
        EXPECT_EQ(waitpid(other.pid, nullptr, 0), other.pid);
        EXPECT_TRUE(reapedAlready(other.pidfd));
        close(other.pidfd);
    }
}

} // namespace
} // namespace zelvane::platform

#endif

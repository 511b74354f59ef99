#if defined(__linux__)

#include "editor/platform/process_reaper.h"

#include "editor/platform/pidfd.h"
#include "editor/platform/signal_free_thread.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

namespace zelvane::platform {

namespace {

// glibc 2.36 does not name it.
constexpr idtype_t kPidfdId = static_cast<idtype_t>(3); // P_PIDFD

int waitForPidfd(int pidfd, siginfo_t& info, int options) {
    int result = 0;
    do {
        result = waitid(kPidfdId, static_cast<id_t>(pidfd), &info, options);
    } while (result < 0 && errno == EINTR);
    return result;
}

// Until it is reaped, an ended child keeps its id and still takes signal 0
// through its pidfd: waiting by that id then takes exactly it. For a kernel
// that cannot wait on a pidfd (Linux 5.3) or a sandbox that refuses to.
// Whether the child is gone for good: ended, and reaped by this or before.
bool reapEndedById(int pidfd, pid_t pid) {
    pollfd watch{.fd = pidfd, .events = POLLIN, .revents = 0};
    if (poll(&watch, 1, 0) != 1) return false;
    if (pidfdSendSignal(pidfd, 0) == 0) {
        while (waitpid(pid, nullptr, WNOHANG) < 0 && errno == EINTR) {
        }
    }
    return true;
}

// Lets go of the handle of a thread that runs in another process (the
// host's, for its forked child) without a call on it: it names nothing here.
void letGo(std::thread& foreign) noexcept {
    alignas(std::thread) static unsigned char kept[sizeof(std::thread)];
    new (kept) std::thread(std::move(foreign));
}

// The reapers that live, for the fork handlers: a list through
// nextLiving, which costs no allocation.
struct LivingReapers {
    std::mutex lock;
    ProcessReaper* first = nullptr;
};

LivingReapers& living() {
    static LivingReapers instance;
    return instance;
}

} // namespace

bool reapIfEnded(int pidfd, pid_t pid) noexcept {
    siginfo_t info{};
    if (waitForPidfd(pidfd, info, WEXITED | WNOHANG) == 0) return info.si_pid != 0;
    // ECHILD: someone else reaped it already, or SIGCHLD is ignored and the
    // system did.
    if (errno == ECHILD) return true;
    return reapEndedById(pidfd, pid);
}

bool reapedAlready(int pidfd) noexcept {
    siginfo_t info{};
    if (waitForPidfd(pidfd, info, WEXITED | WNOHANG | WNOWAIT) == 0) return false;
    if (errno == ECHILD) return true;
    // Waiting on a pidfd refused: a child not reaped still takes signal 0.
    return pidfdSendSignal(pidfd, 0) != 0;
}

ProcessReaper::ProcessReaper() {
    // Once for the library; unloading it takes the handlers away.
    [[maybe_unused]] static const int forkHandled =
        pthread_atfork(&beforeFork, &afterForkInParent, &afterForkInChild);
    LivingReapers& all = living();
    const std::lock_guard<std::mutex> held(all.lock);
    nextLiving = all.first;
    all.first = this;
}

ProcessReaper::~ProcessReaper() {
    {
        LivingReapers& all = living();
        const std::lock_guard<std::mutex> held(all.lock);
        ProcessReaper** link = &all.first;
        while (*link != this) link = &(*link)->nextLiving;
        *link = nextLiving;
    }
    {
        const std::lock_guard<std::mutex> held(lock);
        stopping = true;
    }
    wake();
    if (thread.joinable()) thread.join();
    for (const Child& child : pending) {
        reapIfEnded(child.pidfd, child.pid);
        close(child.pidfd);
    }
    if (wakeEvent >= 0) close(wakeEvent);
}

void ProcessReaper::wake() const noexcept {
    if (wakeEvent < 0) return;
    const std::uint64_t one = 1;
    while (write(wakeEvent, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void ProcessReaper::reap(int pidfd, pid_t pid) noexcept {
    if (pidfd < 0) return;
    if (reapIfEnded(pidfd, pid)) {
        close(pidfd);
        return;
    }
    const std::lock_guard<std::mutex> held(lock);
    try {
        pending.push_back(Child{.pidfd = pidfd, .pid = pid});
    } catch (...) {
        // No room to remember it: the host's end reaps it.
        close(pidfd);
        return;
    }
    if (running) {
        wake();
        return;
    }
    if (wakeEvent < 0) wakeEvent = eventfd(0, EFD_CLOEXEC);
    if (wakeEvent < 0 || stopping) return;
    // The last thread has left its loop, or is about to: it takes the lock
    // no more.
    if (thread.joinable()) thread.join();
    try {
        thread = startSignalFreeThread([this] { run(); });
        running = true;
    } catch (...) {
        // No thread now: the child waits for the next one, or the unload.
    }
}

void ProcessReaper::run() {
    std::vector<pollfd> watched;
    while (true) {
        {
            const std::lock_guard<std::mutex> held(lock);
            std::erase_if(pending, [](const Child& child) {
                if (!reapIfEnded(child.pidfd, child.pid)) return false;
                close(child.pidfd);
                return true;
            });
            if (pending.empty() || stopping) {
                running = false;
                return;
            }
            watched.assign(1, pollfd{.fd = wakeEvent, .events = POLLIN, .revents = 0});
            for (const Child& child : pending)
                watched.push_back(pollfd{.fd = child.pidfd, .events = POLLIN, .revents = 0});
        }
        // A pidfd turns readable when its process has ended.
        if (poll(watched.data(), watched.size(), -1) < 0 && errno != EINTR) {
            const std::lock_guard<std::mutex> held(lock);
            running = false;
            return;
        }
        if ((watched[0].revents & POLLIN) != 0) {
            std::uint64_t count = 0;
            while (read(wakeEvent, &count, sizeof count) < 0 && errno == EINTR) {
            }
        }
    }
}

// Every reaper's lock is held across the fork, so the child's copies are
// whole and unlocked.
void ProcessReaper::beforeFork() noexcept {
    LivingReapers& all = living();
    all.lock.lock();
    for (ProcessReaper* reaper = all.first; reaper != nullptr; reaper = reaper->nextLiving)
        reaper->lock.lock();
}

void ProcessReaper::afterForkInParent() noexcept {
    LivingReapers& all = living();
    for (ProcessReaper* reaper = all.first; reaper != nullptr; reaper = reaper->nextLiving)
        reaper->lock.unlock();
    all.lock.unlock();
}

// The child has only the forking thread: each reaper's thread, and the
// wake-up descriptor that thread reads, are the parent's, and so are the
// children pending, which the child cannot reap.
void ProcessReaper::afterForkInChild() noexcept {
    LivingReapers& all = living();
    for (ProcessReaper* reaper = all.first; reaper != nullptr; reaper = reaper->nextLiving) {
        if (reaper->thread.joinable()) letGo(reaper->thread);
        reaper->running = false;
        if (reaper->wakeEvent >= 0) close(reaper->wakeEvent);
        reaper->wakeEvent = -1;
        for (const Child& child : reaper->pending) close(child.pidfd);
        reaper->pending.clear();
        reaper->lock.unlock();
    }
    all.lock.unlock();
}

ProcessReaper& processReaper() {
    static ProcessReaper reaper;
    return reaper;
}

} // namespace zelvane::platform

#endif

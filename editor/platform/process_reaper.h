#pragma once

#if defined(__linux__)

#include <sys/types.h>

#include <mutex>
#include <thread>
#include <vector>

namespace zelvane::platform {

// Reaps ended children of ours off the host's main thread: the kernel may
// take a long time to tear a large process down (or, for one stuck in the
// kernel, forever), and nobody should wait for that. Each child is known by a
// pidfd; its id, which another process may own once the child is reaped, is
// used only where waiting on a pidfd is refused, and only while the pidfd
// shows the child ended but not reaped. A thread of its own runs while there is a child to reap, and ends
// with the last. A host's child forked without exec gets a copy with no
// thread, which starts one of its own when it has children to reap. Any
// thread.
class ProcessReaper {
public:
    ProcessReaper();
    // Stops its thread at once; children not ended by then are reaped by
    // whatever reaps the host's children, at the latest by the system when
    // the host ends.
    ~ProcessReaper();
    ProcessReaper(const ProcessReaper&) = delete;
    ProcessReaper& operator=(const ProcessReaper&) = delete;

    // Takes over `pidfd`, a child that was told to end, whose id is `pid`,
    // and closes it once the child is reaped (by us, or by a host that reaps
    // every child itself or ignores SIGCHLD).
    void reap(int pidfd, pid_t pid) noexcept;

private:
    struct Child {
        int pidfd;
        pid_t pid;
    };

    void run();
    void wake() const noexcept;
    // The fork handlers: a fork waits until no reaper's state is changing.
    static void beforeFork() noexcept;
    static void afterForkInParent() noexcept;
    static void afterForkInChild() noexcept;

    std::mutex lock;
    std::vector<Child> pending;
    bool running = false;
    bool stopping = false;
    int wakeEvent = -1;
    std::thread thread;
    // The next in the list of living reapers the fork handlers walk.
    ProcessReaper* nextLiving = nullptr;
};

// Reaps the child of `pidfd` (id `pid`) if it has ended; whether it is
// reaped now, by this call or before it. Never waits.
bool reapIfEnded(int pidfd, pid_t pid) noexcept;

// Whether the child of `pidfd` has been reaped already (by the host's own
// reaping, or by the system for a host that ignores SIGCHLD), so that its
// id may be another's; also when that cannot be told. Reaps nothing.
bool reapedAlready(int pidfd) noexcept;

// The library's one reaper.
ProcessReaper& processReaper();

} // namespace zelvane::platform

#endif

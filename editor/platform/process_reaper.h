#pragma once

#if defined(__linux__)

#include <mutex>
#include <thread>
#include <vector>

namespace zelvane::platform {

// Reaps ended children of ours off the host's main thread: the kernel may
// take a long time to tear a large process down (or, for one stuck in the
// kernel, forever), and nobody should wait for that. Each child is known by a
// pidfd, never by its id, which another process may own once the child is
// reaped. A thread of its own runs while there is a child to reap, and ends
// with the last. Any thread.
class ProcessReaper {
public:
    ProcessReaper() = default;
    // Stops its thread at once; children not ended by then are reaped by
    // whatever reaps the host's children, at the latest by the system when
    // the host ends.
    ~ProcessReaper();
    ProcessReaper(const ProcessReaper&) = delete;
    ProcessReaper& operator=(const ProcessReaper&) = delete;

    // Takes over `pidfd`, a child that was told to end, and closes it once
    // the child is reaped (by us, or by a host that reaps every child
    // itself or ignores SIGCHLD).
    void reap(int pidfd) noexcept;

private:
    void run();
    void wake() const noexcept;

    std::mutex lock;
    std::vector<int> pending;
    bool running = false;
    bool stopping = false;
    int wakeEvent = -1;
    std::thread thread;
    // The process whose thread it is: a host's forked child inherits this
    // object but not the thread.
    int threadOwner = 0;
};

// Whether the child of `pidfd` has been reaped, by us now if it has ended;
// never waits.
bool reapedWithoutWaiting(int pidfd) noexcept;

// Whether the child of `pidfd` has been reaped already (by the host's own
// reaping, or by the system for a host that ignores SIGCHLD); reaps nothing.
bool reaped(int pidfd) noexcept;

// The library's one reaper.
ProcessReaper& processReaper();

} // namespace zelvane::platform

#endif

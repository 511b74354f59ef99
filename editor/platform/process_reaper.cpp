#if defined(__linux__)

#include "editor/platform/process_reaper.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

namespace zelvane::platform {

namespace {

// glibc 2.36 does not name it.
constexpr idtype_t kPidfdId = static_cast<idtype_t>(3); // P_PIDFD

} // namespace

bool reapedWithoutWaiting(int pidfd) noexcept {
    siginfo_t info{};
    int result = 0;
    do {
        result = waitid(kPidfdId, static_cast<id_t>(pidfd), &info, WEXITED | WNOHANG);
    } while (result < 0 && errno == EINTR);
    // ECHILD: someone else reaped it already, or SIGCHLD is ignored and the
    // system did.
    return result < 0 || info.si_pid != 0;
}

bool reaped(int pidfd) noexcept {
    siginfo_t info{};
    int result = 0;
    do {
        result = waitid(kPidfdId, static_cast<id_t>(pidfd), &info, WEXITED | WNOHANG | WNOWAIT);
    } while (result < 0 && errno == EINTR);
    return result < 0 && errno == ECHILD;
}

ProcessReaper::~ProcessReaper() {
    {
        const std::lock_guard<std::mutex> held(lock);
        stopping = true;
    }
    wake();
    if (thread.joinable()) {
        if (threadOwner == getpid()) {
            thread.join();
        } else {
            thread.detach();
        }
    }
    for (const int pidfd : pending) {
        reapedWithoutWaiting(pidfd);
        close(pidfd);
    }
    if (wakeEvent >= 0) close(wakeEvent);
}

void ProcessReaper::wake() const noexcept {
    if (wakeEvent < 0) return;
    const std::uint64_t one = 1;
    while (write(wakeEvent, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void ProcessReaper::reap(int pidfd) noexcept {
    if (pidfd < 0) return;
    if (reapedWithoutWaiting(pidfd)) {
        close(pidfd);
        return;
    }
    const std::lock_guard<std::mutex> held(lock);
    try {
        pending.push_back(pidfd);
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
        thread = std::thread([this] { run(); });
        running = true;
        threadOwner = getpid();
    } catch (...) {
        // No thread now: the child waits for the next one, or the unload.
    }
}

void ProcessReaper::run() {
    std::vector<pollfd> watched;
    while (true) {
        {
            const std::lock_guard<std::mutex> held(lock);
            std::erase_if(pending, [](int pidfd) {
                if (!reapedWithoutWaiting(pidfd)) return false;
                close(pidfd);
                return true;
            });
            if (pending.empty() || stopping) {
                running = false;
                return;
            }
            watched.assign(1, pollfd{.fd = wakeEvent, .events = POLLIN, .revents = 0});
            for (const int pidfd : pending)
                watched.push_back(pollfd{.fd = pidfd, .events = POLLIN, .revents = 0});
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

ProcessReaper& processReaper() {
    static ProcessReaper reaper;
    return reaper;
}

} // namespace zelvane::platform

#endif

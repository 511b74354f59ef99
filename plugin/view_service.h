#pragma once

#include "plugin/clap_abi.h"
#include "plugin/wakeup_thread.h"

#include <atomic>
#include <memory>

namespace zelvane {

// Keeps an open view's browser work running on the host's main thread, by
// the best means the host offers: it watches the view's descriptor
// ("clap.posix-fd-support"), else ticks a timer ("clap.timer-support"), else
// a thread of the plug-in's own watches the descriptor and asks for a
// main-thread callback, which every host gives. The owner runs the work when
// onFd, onTimer or onMainThread says so. Main thread, but for the thread's
// request.
class ViewService {
public:
    explicit ViewService(const clap_host* owner) : host(owner) {}
    ~ViewService() { stop(); }
    ViewService(const ViewService&) = delete;
    ViewService& operator=(const ViewService&) = delete;

    // The host's extensions, read at the instance's init; null when offered none.
    const clap_host_timer_support* hostTimers = nullptr;
    const clap_host_posix_fd_support* hostFds = nullptr;

    // Starts servicing a view whose work shows on `descriptor` (-1 for none:
    // a timer is then the only way); false when the host gives no way.
    bool start(int descriptor);
    void stop() noexcept;
    bool running() const;

    // Whether the work is due now, for a host's fd or timer call, or for a
    // main-thread callback; after the work, done lets the thread look again.
    bool onFd(int fd) const { return fd >= 0 && fd == watchedFd; }
    bool onTimer(clap_id id) const { return id != CLAP_INVALID_ID && id == timerId; }
    bool onMainThread() { return workAsked.exchange(false); }
    void done() noexcept;

private:
    bool hostWatchesFds() const;
    bool hostGivesTimers() const;

    const clap_host* host;
    clap_id timerId = CLAP_INVALID_ID;
    int watchedFd = -1;
    std::atomic<bool> workAsked{false};
#if defined(__linux__)
    std::unique_ptr<WakeupThread> thread;
#endif
};

} // namespace zelvane

#include "plugin/view_service.h"

namespace zelvane {

namespace {

// A tick of about 60 per second for the editor's socket: the page's requests
// and messages wait at most one tick, while shorter periods measured no gain.
constexpr std::uint32_t kTimerPeriodMs = 16;

} // namespace

bool ViewService::hostWatchesFds() const {
    return hostFds != nullptr && hostFds->register_fd != nullptr && hostFds->unregister_fd != nullptr;
}

bool ViewService::hostGivesTimers() const {
    return hostTimers != nullptr && hostTimers->register_timer != nullptr &&
           hostTimers->unregister_timer != nullptr;
}

bool ViewService::start(int descriptor) {
    stop();
    if (descriptor >= 0 && hostWatchesFds() &&
        hostFds->register_fd(host, descriptor, CLAP_POSIX_FD_READ | CLAP_POSIX_FD_ERROR)) {
        watchedFd = descriptor;
        return true;
    }
    if (hostGivesTimers()) {
        clap_id id = CLAP_INVALID_ID;
        if (hostTimers->register_timer(host, kTimerPeriodMs, &id) && id != CLAP_INVALID_ID) {
            timerId = id;
            return true;
        }
    }
#if defined(__linux__)
    if (descriptor >= 0 && host->request_callback != nullptr) {
        thread = std::make_unique<WakeupThread>(descriptor, [this] {
            workAsked.store(true);
            host->request_callback(host);
        });
        return true;
    }
#endif
    return false;
}

bool ViewService::running() const {
#if defined(__linux__)
    if (thread) return true;
#endif
    return timerId != CLAP_INVALID_ID || watchedFd >= 0;
}

void ViewService::stop() noexcept {
    if (watchedFd >= 0) hostFds->unregister_fd(host, watchedFd);
    watchedFd = -1;
    if (timerId != CLAP_INVALID_ID) hostTimers->unregister_timer(host, timerId);
    timerId = CLAP_INVALID_ID;
#if defined(__linux__)
    thread.reset();
#endif
    workAsked.store(false);
}

void ViewService::done() noexcept {
#if defined(__linux__)
    if (thread) thread->resume();
#endif
}

} // namespace zelvane

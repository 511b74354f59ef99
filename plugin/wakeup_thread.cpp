#if defined(__linux__)

#include "plugin/wakeup_thread.h"

#include "editor/platform/signal_free_thread.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <stdexcept>
#include <utility>

namespace zelvane {

namespace {

// Waits for `descriptor` to turn readable; false when poll failed for good.
bool waitReadable(int descriptor) {
    pollfd watch{.fd = descriptor, .events = POLLIN, .revents = 0};
    while (poll(&watch, 1, -1) < 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

} // namespace

WakeupThread::WakeupThread(int descriptor, std::function<void()> wake)
    : watched(descriptor), wakeEvent(eventfd(0, EFD_CLOEXEC)), onReadable(std::move(wake)) {
    if (wakeEvent < 0) throw std::runtime_error("no eventfd");
    try {
        thread = platform::startSignalFreeThread([this] { run(); });
    } catch (...) {
        close(wakeEvent);
        throw;
    }
}

WakeupThread::~WakeupThread() {
    stopping.store(true);
    signal();
    thread.join();
    close(wakeEvent);
}

void WakeupThread::resume() noexcept { signal(); }

void WakeupThread::signal() noexcept {
    const std::uint64_t one = 1;
    while (write(wakeEvent, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void WakeupThread::run() {
    std::uint64_t count = 0;
    while (!stopping.load()) {
        pollfd watch[2] = {{.fd = watched, .events = POLLIN, .revents = 0},
                           {.fd = wakeEvent, .events = POLLIN, .revents = 0}};
        if (poll(watch, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (stopping.load()) return;
        if ((watch[1].revents & POLLIN) != 0) {
            // A resume with nothing asked: nothing to wait for.
            while (read(wakeEvent, &count, sizeof count) < 0 && errno == EINTR) {
            }
            continue;
        }
        if (watch[0].revents == 0) continue;
        onReadable();
        // Until the main thread did the work, the descriptor stays readable.
        if (!waitReadable(wakeEvent)) return;
        while (read(wakeEvent, &count, sizeof count) < 0 && errno == EINTR) {
        }
    }
}

} // namespace zelvane

#endif

#pragma once

#if defined(__linux__)

#include <atomic>
#include <functional>
#include <thread>

namespace zelvane {

// A thread of the plug-in's own for a host that can neither watch a
// descriptor nor give timers: it waits until `descriptor` turns readable,
// calls `wake` (which asks the host for a main-thread callback), then waits
// for resume before it looks again, so an unserviced descriptor costs no
// spinning. Made, resumed and destroyed on the main thread; destruction stops
// and joins it.
class WakeupThread {
public:
    WakeupThread(int descriptor, std::function<void()> wake);
    ~WakeupThread();
    WakeupThread(const WakeupThread&) = delete;
    WakeupThread& operator=(const WakeupThread&) = delete;

    // The work for the last wake is done: wait for the descriptor again.
    void resume() noexcept;

private:
    void run();
    void signal() noexcept;

    int watched;
    int wakeEvent;
    std::function<void()> onReadable;
    std::atomic<bool> stopping{false};
    std::thread thread;
};

} // namespace zelvane

#endif

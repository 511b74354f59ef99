#pragma once

#include <cstdint>

namespace zelvane::vst3 {

// Windows only: timers on a hidden message window of the thread that makes
// it (the host's main thread), firing from that thread's message loop, the
// way a Windows host's main thread runs plug-in work.
class WindowTimer {
public:
    using Callback = void (*)(void* context, std::uintptr_t id);

    WindowTimer(Callback callback, void* context);
    ~WindowTimer();
    WindowTimer(const WindowTimer&) = delete;
    WindowTimer& operator=(const WindowTimer&) = delete;

    // False when there is no window or Windows refused the timer.
    bool start(std::uintptr_t id, std::uint32_t periodMs);
    void stop(std::uintptr_t id);
    // The window procedure's call for one WM_TIMER.
    void fire(std::uintptr_t id);

private:
    void* window_ = nullptr;
    Callback callback_;
    void* context_;
};

} // namespace zelvane::vst3

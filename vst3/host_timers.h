#pragma once

#include "plugin/clap_abi.h"
#include "vst3/vst3_abi.h"
#include "vst3/window_timer.h"

#include <cstdint>
#include <vector>

namespace zelvane::vst3 {

// The timers of one instance: those the plug-in registers through
// "clap.timer-support" and the adapter's own main-thread tick. On Linux they
// run on the host's IRunLoop, which only an editor's frame offers; until one
// is attached they wait. On Windows they run on a hidden window's timers from
// the start. Main thread only.
class HostTimers {
public:
    using Fire = void (*)(void* context, clap_id id);
    // The id under which the main-thread tick fires.
    static constexpr clap_id kTickId = CLAP_INVALID_ID;
    // Often enough for latency restarts and page edits to reach the host
    // without a noticeable delay.
    static constexpr std::uint32_t kTickPeriodMs = 30;

    HostTimers(Fire fire, void* context);
    ~HostTimers();
    HostTimers(const HostTimers&) = delete;
    HostTimers& operator=(const HostTimers&) = delete;

    // A new timer of the plug-in; false (and no id) for a zero period.
    bool add(std::uint32_t periodMs, clap_id& id);
    bool remove(clap_id id);
    // Linux: moves every timer onto the host's run loop; null takes them off.
    void attachRunLoop(IRunLoop* runLoop);

    std::size_t count() const { return timers_.size(); }

private:
    class RunLoopHandler;
    struct Timer {
        clap_id id;
        std::uint32_t periodMs;
        RunLoopHandler* handler = nullptr;
    };

    void startTimer(Timer& timer);
    void stopTimer(Timer& timer);

    Fire fire_;
    void* context_;
    std::vector<Timer> timers_;
    clap_id nextId_ = 0;
    IRunLoop* runLoop_ = nullptr;
#if defined(_WIN32)
    WindowTimer window_;
#endif
};

} // namespace zelvane::vst3

#pragma once

#include "plugin/clap_abi.h"
#include "vst3/vst3_abi.h"
#include "vst3/window_timer.h"

#include <chrono>
#include <cstdint>
#include <vector>

namespace zelvane::vst3 {

// The timers of one instance: those the plug-in registers through
// "clap.timer-support" and the adapter's own main-thread tick. On Linux they
// run on the host's IRunLoop, which only an editor's frame offers; until one
// is attached they wait. There they all share one timer of the run loop, the
// beat, registered when the run loop comes and given back when it goes, so
// the host's timers never change while it calls one of them, whatever the
// plug-in adds or removes meanwhile. On Windows they run on a hidden
// window's timers from the start. Main thread only.
class HostTimers {
public:
    using Fire = void (*)(void* context, clap_id id);
    // The id under which the main-thread tick fires.
    static constexpr clap_id kTickId = CLAP_INVALID_ID;
    // Often enough for latency restarts and page edits to reach the host
    // without a noticeable delay.
    static constexpr std::uint32_t kTickPeriodMs = 30;
    // The run loop's one timer on Linux: the shortest period the plug-in
    // asks for (its editor's); a timer fires on the first beat after it was
    // added, then on each beat that ends its period within half a beat.
    static constexpr std::uint32_t kBeatPeriodMs = 16;

    HostTimers(Fire fire, void* context);
    ~HostTimers();
    HostTimers(const HostTimers&) = delete;
    HostTimers& operator=(const HostTimers&) = delete;

    // A new timer of the plug-in; false (and no id) for a zero period.
    bool add(std::uint32_t periodMs, clap_id& id);
    bool remove(clap_id id);
    // Linux: moves the timers onto the host's run loop; null takes them off.
    void attachRunLoop(IRunLoop* runLoop);

    std::size_t count() const { return timers_.size(); }

private:
    class RunLoopHandler;
    struct Timer {
        clap_id id;
        std::uint32_t periodMs;
        // When it last fired; none yet while `fired` is false.
        std::chrono::steady_clock::time_point firedAt{};
        bool fired = false;
    };

    // Fires every timer that is due; those a fire adds wait for the next beat.
    void beat();
    void startTimer(Timer& timer);
    void stopTimer(Timer& timer);

    Fire fire_;
    void* context_;
    std::vector<Timer> timers_;
    clap_id nextId_ = 0;
    IRunLoop* runLoop_ = nullptr;
    RunLoopHandler* beat_ = nullptr;
#if defined(_WIN32)
    WindowTimer window_;
#endif
};

} // namespace zelvane::vst3

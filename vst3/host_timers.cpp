#include "vst3/host_timers.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>

namespace zelvane::vst3 {

// The beat as the host's run loop sees it. Reference-counted because the
// host holds it while registered; it outlives its owner's interest by the
// host's last release, firing nothing after it was cut off.
class HostTimers::RunLoopHandler final : public ITimerHandler {
public:
    explicit RunLoopHandler(HostTimers& owner) : owner_(&owner) {}

    tresult queryInterface(const TUID iid, void** obj) override {
        if (obj == nullptr) return kInvalidArgument;
        if (std::memcmp(iid, kITimerHandlerIid.data(), 16) == 0 ||
            std::memcmp(iid, kFUnknownIid.data(), 16) == 0) {
            addRef();
            *obj = static_cast<ITimerHandler*>(this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 addRef() override { return ++references_; }
    uint32 release() override {
        const uint32 left = --references_;
        if (left == 0) delete this;
        return left;
    }
    void onTimer() override {
        if (owner_ != nullptr) owner_->beat();
    }
    void cutOff() { owner_ = nullptr; }

private:
    HostTimers* owner_;
    std::atomic<uint32> references_{1};
};

HostTimers::HostTimers(Fire fire, void* context)
    : fire_(fire), context_(context)
#if defined(_WIN32)
      ,
      window_(
          [](void* self, std::uintptr_t id) {
              auto& timers = *static_cast<HostTimers*>(self);
              timers.fire_(timers.context_, static_cast<clap_id>(id - 1));
          },
          this)
#endif
{
    timers_.push_back(Timer{kTickId, kTickPeriodMs});
    startTimer(timers_.back());
}

HostTimers::~HostTimers() {
#if defined(_WIN32)
    for (Timer& timer : timers_) stopTimer(timer);
#else
    attachRunLoop(nullptr);
#endif
}

bool HostTimers::add(std::uint32_t periodMs, clap_id& id) {
    if (periodMs == 0 || nextId_ == kTickId) return false;
    timers_.push_back(Timer{nextId_++, periodMs});
    startTimer(timers_.back());
    id = timers_.back().id;
    return true;
}

bool HostTimers::remove(clap_id id) {
    if (id == kTickId) return false;
    const auto at =
        std::find_if(timers_.begin(), timers_.end(), [id](const Timer& timer) { return timer.id == id; });
    if (at == timers_.end()) return false;
    stopTimer(*at);
    timers_.erase(at);
    return true;
}

void HostTimers::attachRunLoop(IRunLoop* runLoop) {
#if defined(_WIN32)
    (void)runLoop;
#else
    if (beat_ != nullptr) {
        beat_->cutOff();
        if (runLoop_ != nullptr) runLoop_->unregisterTimer(beat_);
        beat_->release();
        beat_ = nullptr;
    }
    runLoop_ = runLoop;
    if (runLoop_ == nullptr) return;
    beat_ = new RunLoopHandler(*this);
    if (runLoop_->registerTimer(beat_, kBeatPeriodMs) != kResultOk) {
        beat_->cutOff();
        beat_->release();
        beat_ = nullptr;
    }
#endif
}

void HostTimers::beat() {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point now = Clock::now();
    const auto due = [now](const Timer& timer) {
        const auto slack = std::chrono::milliseconds(kBeatPeriodMs) / 2;
        return !timer.fired || now - timer.firedAt + slack >= std::chrono::milliseconds(timer.periodMs);
    };
    std::vector<clap_id> firing;
    for (const Timer& timer : timers_) {
        if (due(timer)) firing.push_back(timer.id);
    }
    // A fire may add or remove timers: each is looked up again, and one
    // removed meanwhile is left out.
    for (const clap_id id : firing) {
        const auto at =
            std::find_if(timers_.begin(), timers_.end(), [id](const Timer& timer) { return timer.id == id; });
        if (at == timers_.end()) continue;
        at->firedAt = now;
        at->fired = true;
        fire_(context_, id);
    }
}

// Linux: the beat fires the timers; nothing to start or stop.
void HostTimers::startTimer([[maybe_unused]] Timer& timer) {
#if defined(_WIN32)
    // A timer id of 0 means none to Windows, so each runs under its id plus one.
    window_.start(static_cast<std::uintptr_t>(timer.id) + 1, timer.periodMs);
#endif
}

void HostTimers::stopTimer([[maybe_unused]] Timer& timer) {
#if defined(_WIN32)
    window_.stop(static_cast<std::uintptr_t>(timer.id) + 1);
#endif
}

} // namespace zelvane::vst3

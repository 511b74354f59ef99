#include "vst3/host_timers.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace zelvane::vst3 {

// One timer as the host's run loop sees it. Reference-counted because the
// host holds it while registered; it outlives its owner's interest by the
// host's last release, firing nothing after it was cut off.
class HostTimers::RunLoopHandler final : public ITimerHandler {
public:
    RunLoopHandler(HostTimers& owner, clap_id id) : owner_(&owner), id_(id) {}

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
        if (owner_ != nullptr) owner_->fire_(owner_->context_, id_);
    }
    void cutOff() { owner_ = nullptr; }

private:
    HostTimers* owner_;
    clap_id id_;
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
    for (Timer& timer : timers_) stopTimer(timer);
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
    for (Timer& timer : timers_) stopTimer(timer);
    runLoop_ = runLoop;
    for (Timer& timer : timers_) startTimer(timer);
#endif
}

void HostTimers::startTimer(Timer& timer) {
#if defined(_WIN32)
    // A timer id of 0 means none to Windows, so each runs under its id plus one.
    window_.start(static_cast<std::uintptr_t>(timer.id) + 1, timer.periodMs);
#else
    if (runLoop_ == nullptr) return;
    timer.handler = new RunLoopHandler(*this, timer.id);
    if (runLoop_->registerTimer(timer.handler, timer.periodMs) != kResultOk) {
        timer.handler->cutOff();
        timer.handler->release();
        timer.handler = nullptr;
    }
#endif
}

void HostTimers::stopTimer(Timer& timer) {
#if defined(_WIN32)
    window_.stop(static_cast<std::uintptr_t>(timer.id) + 1);
#else
    if (timer.handler == nullptr) return;
    timer.handler->cutOff();
    if (runLoop_ != nullptr) runLoop_->unregisterTimer(timer.handler);
    timer.handler->release();
    timer.handler = nullptr;
#endif
}

} // namespace zelvane::vst3

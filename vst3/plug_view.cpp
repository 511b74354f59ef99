#include "vst3/plug_view.h"

#include "vst3/adapter_instance.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace zelvane::vst3 {

namespace {

// A size the gui may take: both sides inside what VST3's rectangles hold.
bool sizeOf(const ViewRect& rect, std::uint32_t& width, std::uint32_t& height) {
    const std::int64_t w = static_cast<std::int64_t>(rect.right) - rect.left;
    const std::int64_t h = static_cast<std::int64_t>(rect.bottom) - rect.top;
    if (w < 0 || h < 0 || w > std::numeric_limits<int32>::max() || h > std::numeric_limits<int32>::max())
        return false;
    width = static_cast<std::uint32_t>(w);
    height = static_cast<std::uint32_t>(h);
    return true;
}

} // namespace

PlugView::PlugView(AdapterInstance& instance, const clap_plugin& plugin, const clap_plugin_gui& gui)
    : instance_(instance), plugin_(plugin), gui_(gui) {
    instance_.addRef();
}

PlugView::~PlugView() {
    if (instance_.attachedView() == this) instance_.setAttachedView(nullptr);
    setFrame(nullptr);
    if (guiAlive()) gui_.destroy(&plugin_);
    instance_.release();
}

bool PlugView::guiAlive() const { return instance_.livePlugin() == &plugin_; }

tresult PlugView::queryInterface(const TUID iid, void** obj) noexcept {
    if (obj == nullptr) return kInvalidArgument;
    *obj = nullptr;
    if (iid == nullptr) return kInvalidArgument;
    if (std::memcmp(iid, kIPlugViewIid.data(), 16) != 0 && std::memcmp(iid, kFUnknownIid.data(), 16) != 0)
        return kNoInterface;
    addRef();
    *obj = static_cast<IPlugView*>(this);
    return kResultOk;
}

uint32 PlugView::addRef() noexcept { return ++references_; }

uint32 PlugView::release() noexcept {
    const uint32 left = --references_;
    if (left == 0) delete this;
    return left;
}

tresult PlugView::isPlatformTypeSupported(FIDString type) noexcept {
    if (type == nullptr) return kInvalidArgument;
    return std::strcmp(type, kPlatformType) == 0 ? kResultTrue : kResultFalse;
}

tresult PlugView::attached(void* parent, FIDString type) noexcept {
    if (parent == nullptr || type == nullptr) return kInvalidArgument;
    if (std::strcmp(type, kPlatformType) != 0) return kResultFalse;
    if (!guiAlive() || attached_) return kResultFalse;
    clap_window window{};
    window.api = kWindowApi;
#if defined(_WIN32)
    window.win32 = parent;
#else
    window.x11 = static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(parent));
#endif
    if (!gui_.set_parent(&plugin_, &window)) return kResultFalse;
    gui_.show(&plugin_);
    attached_ = true;
    parent_ = window;
    reopensLeft_ = kReopens;
    instance_.setAttachedView(this);
    return kResultOk;
}

tresult PlugView::removed() noexcept {
    if (!attached_) return kResultFalse;
    if (guiAlive()) gui_.hide(&plugin_);
    attached_ = false;
    if (instance_.attachedView() == this) instance_.setAttachedView(nullptr);
    return kResultOk;
}

void PlugView::reopen() noexcept {
    if (!attached_ || !guiAlive() || reopensLeft_ == 0) return;
    --reopensLeft_;
    if (gui_.create(&plugin_, kWindowApi, false) && gui_.set_parent(&plugin_, &parent_)) gui_.show(&plugin_);
}

bool PlugView::requestResize(std::uint32_t width, std::uint32_t height) noexcept {
    if (frame_ == nullptr) return false;
    constexpr std::uint32_t kLargest = std::numeric_limits<int32>::max();
    ViewRect rect{0, 0, static_cast<int32>(std::min(width, kLargest)),
                  static_cast<int32>(std::min(height, kLargest))};
    return frame_->resizeView(this, &rect) == kResultTrue;
}

tresult PlugView::getSize(ViewRect* size) noexcept {
    if (size == nullptr) return kInvalidArgument;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    if (!guiAlive() || !gui_.get_size(&plugin_, &width, &height)) return kResultFalse;
    constexpr std::uint32_t kLargest = std::numeric_limits<int32>::max();
    *size = ViewRect{0, 0, static_cast<int32>(std::min(width, kLargest)),
                     static_cast<int32>(std::min(height, kLargest))};
    return kResultOk;
}

tresult PlugView::onSize(ViewRect* newSize) noexcept {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    if (newSize == nullptr || !sizeOf(*newSize, width, height)) return kInvalidArgument;
    if (!guiAlive()) return kResultFalse;
    return gui_.set_size(&plugin_, width, height) ? kResultOk : kResultFalse;
}

tresult PlugView::canResize() noexcept {
    return guiAlive() && gui_.can_resize(&plugin_) ? kResultTrue : kResultFalse;
}

tresult PlugView::checkSizeConstraint(ViewRect* rect) noexcept {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    if (rect == nullptr || !sizeOf(*rect, width, height)) return kInvalidArgument;
    if (!guiAlive() || !gui_.adjust_size(&plugin_, &width, &height)) return kResultFalse;
    constexpr std::uint32_t kLargest = std::numeric_limits<int32>::max();
    rect->right = static_cast<int32>(std::min<std::int64_t>(
        rect->left + std::int64_t{std::min(width, kLargest)}, std::numeric_limits<int32>::max()));
    rect->bottom = static_cast<int32>(std::min<std::int64_t>(
        rect->top + std::int64_t{std::min(height, kLargest)}, std::numeric_limits<int32>::max()));
    return kResultOk;
}

// The frame brings the host's run loop on Linux, which then drives the
// plug-in's timers and the instance's tick.
tresult PlugView::setFrame(IPlugFrame* frame) noexcept {
    if (frame_ != nullptr) {
        instance_.timers().attachRunLoop(nullptr);
        frame_->release();
        frame_ = nullptr;
    }
    if (frame == nullptr) return kResultOk;
    frame->addRef();
    frame_ = frame;
#if !defined(_WIN32)
    void* runLoop = nullptr;
    if (frame->queryInterface(kIRunLoopIid.data(), &runLoop) == kResultOk && runLoop != nullptr) {
        instance_.timers().attachRunLoop(static_cast<IRunLoop*>(runLoop));
        // The timers hold the run loop while the frame lasts; the frame holds it too.
        static_cast<IRunLoop*>(runLoop)->release();
    }
#endif
    return kResultOk;
}

} // namespace zelvane::vst3

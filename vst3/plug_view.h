#pragma once

#include "plugin/clap_abi.h"
#include "vst3/vst3_abi.h"

#include <atomic>
#include <cstdint>

namespace zelvane::vst3 {

class AdapterInstance;

// The editor of one instance over the plug-in's "clap.gui", whose view was
// created before this object. It keeps its instance alive, talks to the gui
// only while the instance still holds the same plug-in, and destroys the
// gui's view when the host releases it. On Linux the host's run loop, found
// through the frame, drives the plug-in's timers and the instance's tick.
// An editor that closes on its own while attached (its process ended) opens
// again in the same window, a few times at most per attach, since a VST3
// host cannot hear of it and would keep an empty window. Main thread.
class PlugView final : public IPlugView {
public:
#if defined(_WIN32)
    static constexpr const char* kPlatformType = kPlatformTypeHWND;
    static constexpr const char* kWindowApi = CLAP_WINDOW_API_WIN32;
#else
    static constexpr const char* kPlatformType = kPlatformTypeX11EmbedWindowID;
    static constexpr const char* kWindowApi = CLAP_WINDOW_API_X11;
#endif

    PlugView(AdapterInstance& instance, const clap_plugin& plugin, const clap_plugin_gui& gui);
    ~PlugView();
    PlugView(const PlugView&) = delete;
    PlugView& operator=(const PlugView&) = delete;

    tresult queryInterface(const TUID iid, void** obj) noexcept override;
    uint32 addRef() noexcept override;
    uint32 release() noexcept override;

    tresult isPlatformTypeSupported(FIDString type) noexcept override;
    tresult attached(void* parent, FIDString type) noexcept override;
    tresult removed() noexcept override;
    tresult onWheel(float) noexcept override { return kResultFalse; }
    tresult onKeyDown(char16, int16, int16) noexcept override { return kResultFalse; }
    tresult onKeyUp(char16, int16, int16) noexcept override { return kResultFalse; }
    tresult getSize(ViewRect* size) noexcept override;
    tresult onSize(ViewRect* newSize) noexcept override;
    tresult onFocus(TBool) noexcept override { return kResultOk; }
    tresult setFrame(IPlugFrame* frame) noexcept override;
    tresult canResize() noexcept override;
    tresult checkSizeConstraint(ViewRect* rect) noexcept override;

    // Opens the plug-in's editor again in the window it was attached to.
    void reopen() noexcept;
    // The plug-in asks for a new size: true when the host resized its window
    // (and told the view, through onSize).
    bool requestResize(std::uint32_t width, std::uint32_t height) noexcept;

    // How often an editor that keeps closing is opened again in one attach.
    static constexpr int kReopens = 3;

private:
    bool guiAlive() const;

    std::atomic<uint32> references_{1};
    AdapterInstance& instance_;
    const clap_plugin& plugin_;
    const clap_plugin_gui& gui_;
    IPlugFrame* frame_ = nullptr;
    bool attached_ = false;
    clap_window parent_{};
    int reopensLeft_ = 0;
};

} // namespace zelvane::vst3

#pragma once

#include "editor/webview_gui.h"
#include "plugin/clap_abi.h"
#include "plugin/created_view.h"
#include "plugin/view_service.h"

#include <cstddef>
#include <cstdint>
#include <functional>

namespace zelvane {

// One instance's "clap.gui": with the api "webview" the host shows the page
// itself through the plug-in's "clap.webview/3"; with "win32", "cocoa" or
// "x11" the extension opens its own WebviewGui on the page the plug-in's
// webview table serves, places it in the host's window and forwards the
// page's messages to the plug-in. Where the browser's work runs only when
// called (the editor process's socket on Linux), a ViewService keeps it
// running while a view is open. A view whose browser ended on its own is
// closed and the host told, and the next create opens a new one; found
// during a host's timer or descriptor call, at the next main-thread
// callback, so the host's timers and descriptors never change while it
// calls one of them. Registered
// in the gui registry under its plug-in and host pointers while it lives,
// since the callbacks get only those. Main thread; it must not move.
// Allocates when built, when it opens a view and while a view serves the page.
class WebviewGuiExtension {
public:
    // The size of a page address the plug-in may give, its NUL included.
    static constexpr std::size_t kUriCapacity = 2048;

    WebviewGuiExtension(const clap_plugin* ownPlugin, const clap_host* ownHost);
    // Closes an open view, then leaves the registry.
    ~WebviewGuiExtension();
    WebviewGuiExtension(const WebviewGuiExtension&) = delete;
    WebviewGuiExtension& operator=(const WebviewGuiExtension&) = delete;

    // What the host gets for "clap.gui".
    const clap_plugin_gui* gui;
    // The host-side send whose routing matches the queue drain's.
    const clap_host_webview* hostWebview;
    // The page's size in CSS pixels, kept while no view is open. The host
    // hears of it times scale(): in device pixels where the page is in the
    // host's window, as CSS pixels where the host shows it.
    std::uint32_t width = 400;
    std::uint32_t height = 250;
    const clap_plugin* plugin;
    const clap_host* host;
    // What the host's last create made, until its destroy; view.open() is
    // the plug-in's open view, null while none is.
    CreatedView view;
    // The page address of the last create; always terminated.
    char uri[kUriCapacity]{};
    // The plug-in's own "clap.webview/3" table and the host's; set at the
    // instance's init.
    const clap_plugin_webview* pluginWebview = nullptr;
    const clap_host_webview* hostWebviewExt = nullptr;
    // The host's "clap.gui"; set at the instance's init, null when the host
    // offers none.
    const clap_host_gui* hostGui = nullptr;
    // The host's "clap.log"; set at the instance's init, null when the host
    // offers none.
    const clap_host_log* hostLog = nullptr;
    // Runs the open view's browser work; the instance's init gives it the
    // host's timer and fd extensions.
    ViewService service;
    // Asks for the entire state to go to the page: its canvases were drawn
    // at the old display scale and are drawn anew only as their objects
    // change. Set at the instance's init.
    std::function<void()> requestEntireState;

    // Opens the plug-in's own view for a windowing api, replacing an open
    // one; with "webview" closes an open one, opens nothing and agrees, and
    // the host shows the page from then on. False when no view can be made
    // (the old view stays; the host's log hears why where the system refuses
    // what views need) or the host gives no way to run its work (the old
    // view is closed too).
    bool create(const char* api, bool isFloating);
    // The host is done with what create made: the open view, if any, closes.
    void destroy() noexcept;
    // Closes the open view, if any.
    void closeView() noexcept;

    // Whether a view of the windowing api `api` can open for this host.
    bool supportsApi(const char* api, bool isFloating) const;

    // Delivers one page message: to the open view, else through the host's
    // webview, else nowhere (false).
    bool sendToPage(const void* bytes, std::uint64_t length) noexcept;

    // Device pixels per CSS pixel of the sizes the host exchanges with the
    // plug-in: the open view's display scale; 1 where the host shows the
    // page, whose browser scales it by itself; else the one the platform
    // expects for the next view.
    int scale() const;
    // The page's size in device pixels, as the host hears it.
    std::uint32_t deviceWidth() const;
    std::uint32_t deviceHeight() const;
    // The host sized its window, in device pixels: the page takes what it
    // holds and an open view fills it exactly, up to the largest window.
    void setDeviceSize(std::uint32_t newWidth, std::uint32_t newHeight) noexcept;
    // A host's proposed size, in device pixels, made whole multiples of the
    // scale, so that the page fills the window exactly, and no larger than
    // the largest window.
    void adjustDeviceSize(std::uint32_t& proposedWidth, std::uint32_t& proposedHeight) const;
    // Sizes an open view to the page's size.
    void resizeView() noexcept;

    // Places the open view in the host's window, read as the view's api
    // reads it; false without a view or for a window of another api.
    bool setParent(const clap_window* window) noexcept;
    // Shows the view in the window it was last placed in, or takes it out;
    // false without a view.
    bool show() noexcept;
    bool hide() noexcept;

    // The host's fd, timer and main-thread calls: each runs the browser's
    // work when it is due for this extension's view (or, on the main thread,
    // closes a view whose browser ended), and returns whether it did, so the
    // caller drains the page queue in the same call.
    bool onFd(int fd) noexcept;
    bool onTimer(clap_id timerId) noexcept;
    bool onMainThread() noexcept;

    // The open view's resource function: the plug-in's own get_resource.
    bool fetchPluginResource(const char* path, webview_gui::WebviewGui::Resource& resource);
    // The open view's receiver: the page's message to the plug-in's receive.
    void forwardToPlugin(const std::uint8_t* bytes, std::uint32_t length);

private:
    // Fills `uri` from the plug-in's get_uri; an address it cannot give
    // becomes a short page saying why.
    void fillUri();
    // Tells the host's log why the platform made no view, where it says.
    void logWhyNoView() const;
    // Starts the service for `opened` when its platform needs one; false
    // when it needs one and the host gives no way.
    bool serve(const webview_gui::WebviewGui& opened);
    // The browser's work, then a view whose browser ended is closed and the
    // host told: at once on the main thread's own call, else (`inHostCall`,
    // a timer or descriptor call) at the next main-thread callback.
    void runWork(bool inHostCall) noexcept;
    void closeEndedView() noexcept;
    // The open view's display scale became `newScale`: the host is asked for
    // the page's size at it; a host that keeps its window gives the page
    // what that window holds at the new scale.
    void followScale(int newScale) noexcept;

    // Whether the sizes the host exchanges are the page's own CSS pixels: the
    // host shows the page, or, before it created anything, prefers to (it
    // offers "clap.webview/3").
    bool hostShowsPage() const;
    // The largest size of a side the host hears of or gives: what the view's
    // window can take at the scale, where it is in the host's window.
    std::uint32_t largestDeviceSize() const;
    // The platform the open view's work runs on; null while the service
    // is not running.
    platform::Platform* servedPlatform = nullptr;
    // The display scale of the open view that the host's sizes are in.
    int viewScale = 1;
    // The size the host last gave, in device pixels, at the scale it was
    // given at: what get_size answers while page size and scale still match
    // it, since a size that is no multiple of the scale has no CSS size of
    // its own to be told back from.
    struct DeviceSize {
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        int scale = 0;
    };
    DeviceSize hostSize;
    bool holdsHostSize() const;
    // The window the open view was last placed in.
    platform::WindowHandle parentWindow = nullptr;
    // The open view's browser ended, and the view waits for a main-thread
    // callback to be closed.
    bool endedViewWaits = false;
    clap_host_webview hostWebviewTable;
    clap_plugin_gui guiTable;
};

} // namespace zelvane

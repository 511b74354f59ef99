#pragma once

#include "editor/webview_gui.h"
#include "plugin/clap_abi.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace zelvane {

// One instance's "clap.gui": with the api "webview" the host shows the page
// itself through the plug-in's "clap.webview/3"; with "win32", "cocoa" or
// "x11" the extension opens its own WebviewGui on the page the plug-in's
// webview table serves, places it in the host's window and forwards the
// page's messages to the plug-in. Where the browser runs only when called
// (WebKitGTK on Linux), it holds a host timer while a view is open and runs
// the browser's work on each tick. Registered in the gui registry under its
// plug-in and host pointers while it lives, since the callbacks get only
// those. Main thread; it must not move. Allocates when built, when it opens a
// view and while a view serves the page.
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
    // The editor size, kept while no view is open.
    std::uint32_t width = 400;
    std::uint32_t height = 250;
    const clap_plugin* plugin;
    const clap_host* host;
    // The open view; null while none is.
    std::unique_ptr<webview_gui::WebviewGui> view;
    // The page address of the last create; always terminated.
    char uri[kUriCapacity]{};
    // The plug-in's own "clap.webview/3" table and the host's; set at the
    // instance's init.
    const clap_plugin_webview* pluginWebview = nullptr;
    const clap_host_webview* hostWebviewExt = nullptr;
    // The host's "clap.timer-support"; set at the instance's init, null when
    // the host offers none.
    const clap_host_timer_support* hostTimerSupport = nullptr;

    // Opens the plug-in's own view for a windowing api, replacing an open
    // one; with "webview" opens nothing and agrees. False (the old view
    // staying) when no view can be made.
    bool create(const char* api, bool isFloating);
    // Closes the open view, if any. Its timer stays a little longer: the
    // browser ends a closed view's processes only while its work runs.
    void closeView() noexcept;

    // Whether a view of the windowing api `api` can open for this host.
    bool supportsApi(const char* api, bool isFloating) const;

    // Delivers one page message: to the open view, else through the host's
    // webview, else nowhere (false).
    bool sendToPage(const void* bytes, std::uint64_t length) noexcept;

    // Sizes an open view to `width` and `height`.
    void resizeView() noexcept;

    // Places the open view in the host's window, read as the view's api
    // reads it; false without a view or for a window of another api.
    bool setParent(const clap_window* window) noexcept;

    // A host timer tick: runs the browser's work when the timer is this
    // extension's, and gives the timer back once a closed view's last ticks
    // are done. True when it was, so the caller drains the page queue on the
    // same tick.
    bool onTimer(clap_id timerId) noexcept;

    // The open view's resource function: the plug-in's own get_resource.
    bool fetchPluginResource(const char* path, webview_gui::WebviewGui::Resource& resource);
    // The open view's receiver: the page's message to the plug-in's receive.
    void forwardToPlugin(const std::uint8_t* bytes, std::uint32_t length);

private:
    // Fills `uri` from the plug-in's get_uri; an address it cannot give
    // becomes a short page saying why.
    void fillUri();
    // Holds a host timer for the browser's work when the platform needs one;
    // false when it needs one and the host gives none.
    bool holdTimer();
    void releaseTimer() noexcept;

    // The api of the open view, which decides how the host's window reads.
    webview_gui::WebviewPlatform viewPlatform = webview_gui::WebviewPlatform::none;
    // The host timer held while a view is open and for the ticks after it
    // closed, and the platform whose work it runs.
    clap_id timerId = CLAP_INVALID_ID;
    platform::Platform* timerPlatform = nullptr;
    int ticksAfterClose = 0;
    clap_host_webview hostWebviewTable;
    clap_plugin_gui guiTable;
};

} // namespace zelvane

#pragma once

#include "editor/platform/web_view_kit.h"

#include <memory>
#include <string>
#include <string_view>

namespace zelvane::platform {

// The origins under which views serve their resources, without a trailing
// '/'. WebKitGTK refuses to let a program serve "https", so its views use a
// scheme of our own, registered as secure and CORS-enabled.
inline constexpr std::string_view kHttpsOrigin = "https://zelvane.localhost";
inline constexpr std::string_view kZelvaneSchemeOrigin = "zelvane://localhost";

// The browser and window services the embedded editor stands on: a factory of
// browser views and the four window calls that place a view's window in the
// host's (Win32's SetParent, ShowWindow with SW_SHOW, UpdateWindow and
// MoveWindow). Every call runs on the main thread. Backends: the built-in one
// of the build (process_platform.cpp on Linux: WebKitGTK views in editor
// processes of their own, drawn into X11 windows; windows_platform.cpp on
// Windows and headless_platform.cpp elsewhere, which have no browser engine,
// so no view is ever made) and RecordingPlatform for tests.
class Platform {
public:
    virtual ~Platform() = default;

    // The origin under which this backend's views serve their resources.
    virtual std::string_view origin() const { return kHttpsOrigin; }

    // Whether views can go into windows of the window system `api` ("win32",
    // "cocoa" or "x11"); false also once it is known that no view can be made.
    virtual bool embedsWindowsOf(std::string_view api) const {
        return api == "win32" || api == "cocoa" || api == "x11";
    }

    // Whether the browser's work runs only when runPendingWork is called, so
    // the host's main thread must call it about every 16 ms while a view lives.
    virtual bool needsPendingWorkCalls() const { return false; }
    // Runs what the browser has pending, without waiting for more.
    virtual void runPendingWork() noexcept {}

    // The display's scale (device pixels per CSS pixel) a view made now is
    // expected to draw at, until it tells its own: 1 where nothing says more.
    virtual int displayScale() const { return 1; }

    // A new browser view, or null when the browser could not be set up.
    virtual std::unique_ptr<WebViewKit> createWebView(WebViewOptions options) = 0;
    // Why the last createWebView made no view, in a sentence for the host's
    // log where the system refuses what views need; empty otherwise.
    virtual std::string whyNoView() const { return {}; }

    // Makes `child` a child window of `parent`; a null parent detaches it.
    virtual void setParent(WindowHandle child, WindowHandle parent) = 0;
    virtual void showWindow(WindowHandle window) = 0;
    // Repaints what is invalid in `window` now.
    virtual void updateWindow(WindowHandle window) = 0;
    // Places and sizes `window`, in device pixels.
    virtual void moveWindow(WindowHandle window, int x, int y, int width, int height, bool repaint) = 0;
};

// The longest side a view's window may have, in device pixels: room for a
// window as wide as the widest screen (7680). X keeps sizes in 16 bits and
// GTK takes none past 32767, but WebKit draws the page in software at the
// window's size: past 2 GiB of pixels (a square of 23170) its page process
// crashes, and a square of 16384 took it half a minute on two busy cores
// before it followed the next size, one of 8192 a few seconds.
inline constexpr int kLargestWindowSide = 8192;

// The longest side at the display's `scale`: a whole number of logical
// pixels, so that GTK's window at that scale stays within it too.
constexpr int largestWindowSide(int scale) { return kLargestWindowSide - kLargestWindowSide % scale; }

// The backend this build ships with.
Platform& builtInPlatform();

// The backend new views are made on: the built-in one unless a test put
// another in place.
Platform& currentPlatform();

// Puts `platform` in place of the built-in backend; null puts the built-in
// one back. Main thread; views already made keep the backend they were made
// on, so it must outlive them.
void usePlatform(Platform* platform);

} // namespace zelvane::platform

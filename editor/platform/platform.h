#pragma once

#include "editor/platform/web_view_kit.h"

#include <memory>

namespace zelvane::platform {

// The browser and window services the embedded editor stands on: a factory of
// browser views and the four window calls that place a view's window in the
// host's (Win32's SetParent, ShowWindow with SW_SHOW, UpdateWindow and
// MoveWindow). Every call runs on the main thread. Backends: the built-in one
// of the build (windows_platform.cpp on Windows, headless_platform.cpp
// elsewhere; neither has a browser engine, so no view is ever made) and
// RecordingPlatform for tests.
class Platform {
public:
    virtual ~Platform() = default;

    // A new browser view, or null when the browser could not be set up.
    virtual std::unique_ptr<WebViewKit> createWebView(WebViewOptions options) = 0;

    // Makes `child` a child window of `parent`; a null parent detaches it.
    virtual void setParent(WindowHandle child, WindowHandle parent) = 0;
    virtual void showWindow(WindowHandle window) = 0;
    // Repaints what is invalid in `window` now.
    virtual void updateWindow(WindowHandle window) = 0;
    virtual void moveWindow(WindowHandle window, int x, int y, int width, int height,
                            bool repaint) = 0;
};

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

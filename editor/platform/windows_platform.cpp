#if defined(_WIN32)

#include "editor/platform/platform.h"
#include "editor/platform/win32_api.h"

namespace zelvane::platform {

namespace {

HWND asWindow(WindowHandle handle) { return static_cast<HWND>(handle); }

// The window calls on Win32. The browser engine the kit would sit on is not
// part of this build, so no view is ever made and the gui falls back to the
// host-shown page.
class WindowsPlatform final : public Platform {
public:
    std::unique_ptr<WebViewKit> createWebView(WebViewOptions) override { return nullptr; }

    void setParent(WindowHandle child, WindowHandle parent) override {
        SetParent(asWindow(child), asWindow(parent));
    }

    void showWindow(WindowHandle window) override { ShowWindow(asWindow(window), SW_SHOW); }

    void updateWindow(WindowHandle window) override { UpdateWindow(asWindow(window)); }

    void moveWindow(WindowHandle window, int x, int y, int width, int height, bool repaint) override {
        MoveWindow(asWindow(window), x, y, width, height, repaint ? TRUE : FALSE);
    }
};

} // namespace

Platform& builtInPlatform() {
    static WindowsPlatform platform;
    return platform;
}

} // namespace zelvane::platform

#endif

#if !defined(_WIN32) && !defined(__linux__)

#include "editor/platform/platform.h"

namespace zelvane::platform {

namespace {

// The platform of a build for neither Windows nor Linux: no view
// can be made, so the window calls are never reached with a view's window.
class HeadlessPlatform final : public Platform {
public:
    std::unique_ptr<WebViewKit> createWebView(WebViewOptions) override { return nullptr; }
    void setParent(WindowHandle, WindowHandle) override {}
    void showWindow(WindowHandle) override {}
    void updateWindow(WindowHandle) override {}
    void moveWindow(WindowHandle, int, int, int, int, bool) override {}
};

} // namespace

Platform& builtInPlatform() {
    static HeadlessPlatform platform;
    return platform;
}

} // namespace zelvane::platform

#endif

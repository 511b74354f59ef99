#pragma once

#include "editor/platform/platform.h"

#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace zelvane::platform {

// A backend that passes every operation to another one, for tests and
// benchmarks that watch what the plug-in's views do: a subclass overrides
// what it watches. Main thread; the inner backend must outlive it.
class ForwardingPlatform : public Platform {
public:
    explicit ForwardingPlatform(Platform& innerPlatform) : inner(innerPlatform) {}

    std::string_view origin() const override { return inner.origin(); }
    bool embedsWindowsOf(std::string_view api) const override { return inner.embedsWindowsOf(api); }
    bool needsPendingWorkCalls() const override { return inner.needsPendingWorkCalls(); }
    void runPendingWork() noexcept override { inner.runPendingWork(); }
    int displayScale() const override { return inner.displayScale(); }
    std::unique_ptr<WebViewKit> createWebView(WebViewOptions options) override {
        return inner.createWebView(std::move(options));
    }
    std::string whyNoView() const override { return inner.whyNoView(); }
    void setParent(WindowHandle child, WindowHandle parent) override { inner.setParent(child, parent); }
    void showWindow(WindowHandle window) override { inner.showWindow(window); }
    void updateWindow(WindowHandle window) override { inner.updateWindow(window); }
    void moveWindow(WindowHandle window, int x, int y, int width, int height, bool repaint) override {
        inner.moveWindow(window, x, y, width, height, repaint);
    }

protected:
    Platform& inner;
};

// A browser view that passes every operation to another one; a subclass
// overrides what it watches. The inner view must outlive it.
class ForwardingWebView : public WebViewKit {
public:
    explicit ForwardingWebView(WebViewKit& innerView) : inner(innerView) {}

    bool addInitScript(const std::string& script) override { return inner.addInitScript(script); }
    bool bind(const std::string& name, BoundFunction function) override {
        return inner.bind(name, std::move(function));
    }
    bool navigate(const std::string& address) override { return inner.navigate(address); }
    bool evaluateScript(const std::string& script) override { return inner.evaluateScript(script); }
    WindowHandle windowHandle() const override { return inner.windowHandle(); }
    int eventDescriptor() const override { return inner.eventDescriptor(); }
    bool ended() const override { return inner.ended(); }
    void endSeen() override { inner.endSeen(); }

protected:
    WebViewKit& inner;
};

} // namespace zelvane::platform

#pragma once

#include "editor/platform/platform.h"

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zelvane::platform {

// What one recorded view was given and asked to do. Outlives the view, so a
// test still reads it after the view is gone.
struct RecordedView {
    WebViewOptions options;
    WindowHandle window = nullptr;
    std::vector<std::string> initScripts;
    std::map<std::string, BoundFunction> bindings;
    std::vector<std::string> navigations;
    std::vector<std::string> evaluations;
    // What evaluateScript answers.
    bool evaluationAccepted = true;
    // What the view answers for its descriptor, and whether its browser ended.
    int eventDescriptor = -1;
    bool ended = false;
    // Whether the owner said it has learnt of the end.
    bool endSeen = false;
    // The view while it lives; null once it is destroyed.
    WebViewKit* live = nullptr;

    bool alive() const { return live != nullptr; }

    // Drivers, as the browser would call them; each does nothing once the
    // view is destroyed (an empty result, or false).
    bool fireReady();
    bool tellScale(int scale);
    std::optional<ScriptReply> callBound(const std::string& name, const std::vector<ScriptValue>& arguments);
    std::optional<WebResource> fetch(const std::string& path);
};

// One window call, in the order they were made.
struct WindowCall {
    enum class Kind { setParent, show, update, move };

    Kind kind;
    WindowHandle window;
    WindowHandle parent = nullptr; // setParent
    int x = 0, y = 0, width = 0, height = 0;
    bool repaint = false;

    bool operator==(const WindowCall&) const = default;
};

// A backend with no browser that records every view it makes and every
// window call, and lets a test play the browser. Single-threaded, like the
// tests that use it; install it with usePlatform and keep it alive while its
// views live.
class RecordingPlatform final : public Platform {
public:
    // While set, createWebView answers null, as a browser that cannot start.
    bool refuseViews = false;
    // What whyNoView says while views are refused.
    std::string refusal;
    // While set, the platform asks for runPendingWork calls, as the Linux view does.
    bool pendingWorkCallsNeeded = false;
    // The descriptor each view made from now on answers.
    int viewDescriptor = -1;
    // What displayScale answers.
    int expectedScale = 1;
    // How often runPendingWork ran.
    std::size_t pendingWorkRuns = 0;
    // Every view made, in order.
    std::vector<std::shared_ptr<RecordedView>> views;
    std::vector<WindowCall> windowCalls;

    std::unique_ptr<WebViewKit> createWebView(WebViewOptions options) override;
    void setParent(WindowHandle child, WindowHandle parent) override;
    void showWindow(WindowHandle window) override;
    void updateWindow(WindowHandle window) override;
    void moveWindow(WindowHandle window, int x, int y, int width, int height, bool repaint) override;

    std::string whyNoView() const override { return refuseViews ? refusal : std::string(); }
    int displayScale() const override { return expectedScale; }

    bool needsPendingWorkCalls() const override { return pendingWorkCallsNeeded; }
    void runPendingWork() noexcept override { ++pendingWorkRuns; }

    std::size_t liveViews() const;
    // The last view made; null when none was.
    RecordedView* lastView() const;
};

} // namespace zelvane::platform

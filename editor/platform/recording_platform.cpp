#include "editor/platform/recording_platform.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace zelvane::platform {

namespace {

// A view that writes everything it is asked into its record. Destroying it
// drops the callbacks it was given, as a real view does with its browser.
class RecordingWebView final : public WebViewKit {
public:
    explicit RecordingWebView(std::shared_ptr<RecordedView> recordTo) : record(std::move(recordTo)) {
        record->live = this;
    }

    ~RecordingWebView() override {
        record->live = nullptr;
        record->bindings.clear();
        record->options.fetch = nullptr;
        record->options.ready = nullptr;
        record->options.scaleChanged = nullptr;
    }

    bool addInitScript(const std::string& script) override {
        record->initScripts.push_back(script);
        return true;
    }
    bool bind(const std::string& name, BoundFunction function) override {
        record->bindings[name] = std::move(function);
        return true;
    }
    bool navigate(const std::string& address) override {
        record->navigations.push_back(address);
        return true;
    }
    bool evaluateScript(const std::string& script) override {
        record->evaluations.push_back(script);
        return record->evaluationAccepted;
    }
    WindowHandle windowHandle() const override { return record->window; }
    int eventDescriptor() const override { return record->eventDescriptor; }
    bool ended() const override { return record->ended; }
    void endSeen() override { record->endSeen = true; }

private:
    std::shared_ptr<RecordedView> record;
};

// Distinct, recognisable window handles; never dereferenced.
WindowHandle fakeWindow(std::size_t index) {
    return reinterpret_cast<WindowHandle>(static_cast<std::uintptr_t>(0x10000 + 0x10 * index));
}

} // namespace

bool RecordedView::fireReady() {
    if (!alive() || !options.ready) return false;
    options.ready(*live);
    return true;
}

bool RecordedView::tellScale(int scale) {
    if (!alive() || !options.scaleChanged) return false;
    options.scaleChanged(scale);
    return true;
}

std::optional<ScriptReply> RecordedView::callBound(const std::string& name,
                                                   const std::vector<ScriptValue>& arguments) {
    if (!alive()) return std::nullopt;
    const auto found = bindings.find(name);
    if (found == bindings.end()) return std::nullopt;
    return found->second(arguments);
}

std::optional<WebResource> RecordedView::fetch(const std::string& path) {
    if (!alive() || !options.fetch) return std::nullopt;
    return options.fetch(path);
}

std::unique_ptr<WebViewKit> RecordingPlatform::createWebView(WebViewOptions options) {
    if (refuseViews) return nullptr;
    auto record = std::make_shared<RecordedView>();
    record->options = std::move(options);
    record->window = fakeWindow(views.size());
    record->eventDescriptor = viewDescriptor;
    views.push_back(record);
    return std::make_unique<RecordingWebView>(record);
}

void RecordingPlatform::setParent(WindowHandle child, WindowHandle parent) {
    windowCalls.push_back({.kind = WindowCall::Kind::setParent, .window = child, .parent = parent});
}

void RecordingPlatform::showWindow(WindowHandle window) {
    windowCalls.push_back({.kind = WindowCall::Kind::show, .window = window});
}

void RecordingPlatform::updateWindow(WindowHandle window) {
    windowCalls.push_back({.kind = WindowCall::Kind::update, .window = window});
}

void RecordingPlatform::moveWindow(WindowHandle window, int x, int y, int width, int height, bool repaint) {
    windowCalls.push_back({.kind = WindowCall::Kind::move,
                           .window = window,
                           .x = x,
                           .y = y,
                           .width = width,
                           .height = height,
                           .repaint = repaint});
}

std::size_t RecordingPlatform::liveViews() const {
    return static_cast<std::size_t>(
        std::count_if(views.begin(), views.end(), [](const auto& view) { return view->alive(); }));
}

RecordedView* RecordingPlatform::lastView() const { return views.empty() ? nullptr : views.back().get(); }

} // namespace zelvane::platform

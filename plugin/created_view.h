#pragma once

#include "editor/webview_gui.h"

#include <memory>
#include <utility>
#include <variant>

namespace zelvane {

// What a host's create made for one instance, until its destroy: nothing,
// the page the host shows itself (the api "webview"), or the plug-in's own
// view for a windowing api, holding its WebviewGui while it is open. One
// value, so that what the host asked for and what is open cannot disagree.
// Main thread.
class CreatedView {
public:
    // Nothing: before the host's first create and after its destroy.
    CreatedView() = default;
    static CreatedView pageInHost() { return CreatedView(PageInHost{}); }
    static CreatedView ownView(webview_gui::WebviewPlatform api,
                               std::unique_ptr<webview_gui::WebviewGui> gui) {
        return CreatedView(OwnView{api, std::move(gui)});
    }

    bool isNothing() const { return std::holds_alternative<Nothing>(made); }
    bool isPageInHost() const { return std::holds_alternative<PageInHost>(made); }
    // The plug-in's own view while it is open; null otherwise.
    webview_gui::WebviewGui* open() const {
        const OwnView* own = std::get_if<OwnView>(&made);
        return own != nullptr ? own->gui.get() : nullptr;
    }
    // The windowing api of the plug-in's own view; none for the others.
    webview_gui::WebviewPlatform ownApi() const {
        const OwnView* own = std::get_if<OwnView>(&made);
        return own != nullptr ? own->api : webview_gui::WebviewPlatform::none;
    }
    // Closes the plug-in's own view, if open: the host still asked for one,
    // until its next create or its destroy.
    void closeOwnView() noexcept {
        if (OwnView* own = std::get_if<OwnView>(&made)) own->gui.reset();
    }

private:
    struct Nothing {};
    struct PageInHost {};
    struct OwnView {
        webview_gui::WebviewPlatform api;
        std::unique_ptr<webview_gui::WebviewGui> gui;
    };

    template <typename Made>
    explicit CreatedView(Made what) : made(std::move(what)) {}

    std::variant<Nothing, PageInHost, OwnView> made;
};

} // namespace zelvane

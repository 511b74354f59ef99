#pragma once

#include "editor/platform/platform.h"
#include "tests/browser/json_line.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zelvane::test {

// A browser backend for the plug-in's own view whose browser is the test's
// headless Chromium: every kit operation of a view becomes one event line to
// the test, which performs it on its page, and the test's requests bring the
// browser's side back: a fetch under the view's origin, the end of the first
// navigation (the kit's ready), and calls of bound page functions. Window
// calls do nothing: the page is the whole browser window. Main thread only,
// like the bridge's loop; allocates freely (test code). Must outlive its views.
//
// Events: {"event": "view", "view", "origin"} when a view is made, then
// "initScript" {"script"}, "bind" {"name"}, "navigate" {"address"},
// "evaluate" {"script"} and "viewClosed", each with its "view" number.
class BrowserPlatform final : public platform::Platform {
public:
    using WriteLine = std::function<void(const std::string& line)>;

    explicit BrowserPlatform(WriteLine writeLine);
    BrowserPlatform(const BrowserPlatform&) = delete;
    BrowserPlatform& operator=(const BrowserPlatform&) = delete;

    std::unique_ptr<platform::WebViewKit> createWebView(platform::WebViewOptions options) override;
    void setParent(platform::WindowHandle, platform::WindowHandle) override {}
    void showWindow(platform::WindowHandle) override {}
    void updateWindow(platform::WindowHandle) override {}
    void moveWindow(platform::WindowHandle, int, int, int, int, bool) override {}

    // Answers one request of the browser side, its arguments after the verb:
    //   viewFetch <view> <path>          -> "found", "mime", "body" (base64)
    //   viewReady <view>                 -> the origin's root has loaded: the
    //                                       kit's ready, once per view
    //   viewCall <view> <name> <arg>...  -> "value" and "error" of the bound
    //                                       function's reply; each argument is
    //                                       null, true, false, n:<number> or
    //                                       s:<base64 of UTF-8 text>
    // Nullopt when the verb is none of these; else whether the request was
    // well formed and named a live view, with the reply's fields added.
    std::optional<bool> answer(const std::string& verb, const std::vector<std::string>& arguments,
                               JsonLine& reply);

private:
    class View;

    void emit(const char* event, int view, const char* field = nullptr, const std::string& value = {});

    WriteLine writeLine_;
    int nextView_ = 1;
    std::map<int, View*> live_;
};

} // namespace zelvane::test

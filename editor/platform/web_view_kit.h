#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace zelvane::platform {

// A native window: an HWND on Windows, an NSView* on macOS, an X11 window id
// widened to a pointer.
using WindowHandle = void*;

// A value crossing between page script and native code: null, a boolean, a
// number or a string. Page arguments of other kinds arrive as null.
using ScriptValue = std::variant<std::monostate, bool, double, std::string>;

// What a bound native function answers the page: `value`, or, when `error` is
// not empty, a failure the page's promise is rejected with.
struct ScriptReply {
    ScriptValue value;
    std::string error;
};

// One response of the fetch callback.
struct WebResource {
    std::vector<std::uint8_t> bytes;
    std::string mimeType;
};

class WebViewKit;

// How a browser view is set up. The kit serves every request under `origin`
// from `fetch` (given the part of the address after the origin; no value
// answers "no such resource"). It calls `ready` once, on the window's
// thread, when the browser takes scripts and navigations (a kit may first
// navigate to the origin's root by itself). It calls `scaleChanged` with the
// display's scale (device pixels per CSS pixel) once it is known and each
// time it changes; window sizes are device pixels whatever the scale.
struct WebViewOptions {
    bool developerTools = false;
    std::string userAgent; // empty: the browser's own
    std::string origin;
    std::function<std::optional<WebResource>(const std::string& path)> fetch;
    std::function<void(WebViewKit& view)> ready;
    std::function<void(int scale)> scaleChanged;
};

// A page-global function backed by native code. A page call hands over its
// arguments, on the window's thread; the page side gets a promise of the reply.
using BoundFunction = std::function<ScriptReply(const std::vector<ScriptValue>& arguments)>;

// One browser view in a child window of its own, made by
// Platform::createWebView. Used and destroyed on the thread that made it,
// which runs the window's message loop; the kit calls the fetch, ready and
// bound callbacks on that thread, never after the view is destroyed.
class WebViewKit {
public:
    virtual ~WebViewKit() = default;

    // Runs `script` in every document created from now on, before the
    // page's own scripts.
    virtual bool addInitScript(const std::string& script) = 0;
    // Gives the page a global function `name` that calls `function`.
    virtual bool bind(const std::string& name, BoundFunction function) = 0;
    virtual bool navigate(const std::string& address) = 0;
    // Runs `script` in the current page, no completion callback; false when
    // the browser could not take it.
    virtual bool evaluateScript(const std::string& script) = 0;
    // The view's own child window.
    virtual WindowHandle windowHandle() const = 0;
    // A descriptor that turns readable when the platform's pending work has
    // something to do for this view; -1 when there is none to watch.
    virtual int eventDescriptor() const { return -1; }
    // Whether the browser ended on its own (it crashed, was killed or broke
    // the rules); the view then does nothing more.
    virtual bool ended() const { return false; }
    // The owner has learnt that the browser ended: the event descriptor,
    // readable since the end, turns quiet.
    virtual void endSeen() {}
};

} // namespace zelvane::platform

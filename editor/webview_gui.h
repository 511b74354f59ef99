#pragma once

#include "editor/platform/platform.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zelvane::webview_gui {

// The windowing system a host asked for. Any value but none makes the same
// view, the one the platform backend builds.
enum class WebviewPlatform : int { none = 0, win32 = 1, cocoa = 2, x11 = 3 };

// The plug-in's own view of the editor page: a browser view in a child window
// of the host's editor window, answering the browser's requests from a
// resource function and carrying binary messages both ways as base64 text
// through the bridge script. Made, used and destroyed on the main thread,
// which also runs the window's messages; owns its browser view and the
// callbacks given to it. Allocates when made, for every message and every
// resource served.
class WebviewGui {
public:
    struct Resource {
        std::string type; // may be left empty: the type then follows the path
        std::vector<std::uint8_t> bytes;
    };

    // Fills the resource of a path; false when there is none.
    using ResourceFunction = std::function<bool(const char* path, Resource& resource)>;
    using Receiver = std::function<void(const std::uint8_t* bytes, std::uint32_t length)>;

    // A view that opens `startPath` under the platform's origin once its
    // browser is ready, serving requests from `resources`; null for the platform none or
    // when no browser view could be made.
    static std::unique_ptr<WebviewGui> create(WebviewPlatform platform, const std::string& startPath,
                                              ResourceFunction resources);
    // The same, serving the files of `directory`.
    static std::unique_ptr<WebviewGui> create(WebviewPlatform platform, const std::string& startPath,
                                              const std::string& directory);

    // The resource function of a directory: the whole file `path` names
    // inside `directory`, its type left empty. False when the file cannot be
    // read whole, or when the path would lead out of the directory.
    static bool readDirectoryFile(const std::string& directory, const char* path, Resource& resource);

    // Detaches the view's window from its parent, then destroys the browser.
    ~WebviewGui();
    WebviewGui(const WebviewGui&) = delete;
    WebviewGui& operator=(const WebviewGui&) = delete;

    // Hands one message to the page; false when the browser did not take it.
    // A page that has not loaded yet, or has no listener, loses it.
    bool send(const std::uint8_t* bytes, std::uint64_t length) noexcept;
    // Makes the view's window a child of `parent` and shows it.
    void setParent(platform::WindowHandle parent) noexcept;
    // Sizes the view's window to whole device pixels, rounded to the nearest.
    void setSize(double width, double height) noexcept;
    // Takes the view's window out of its parent, hidden; setParent puts it back.
    void detach() noexcept;
    // A descriptor that turns readable when the platform's pending work has
    // something to do for this view; -1 when there is none to watch.
    int eventDescriptor() const noexcept;
    // Whether the browser ended on its own; the view then shows nothing.
    bool ended() const noexcept;
    // The owner has learnt of the end: eventDescriptor turns quiet.
    void endSeen() noexcept;

    // Gets each message the page sends; empty drops them. The owner may
    // replace it at any time.
    Receiver receiver;
    // Hears each display scale the browser tells, changed or not; empty
    // ignores them. The owner may replace it at any time.
    std::function<void(int scale)> scaleFollower;

private:
    struct Impl;

    explicit WebviewGui(std::unique_ptr<Impl> parts);

    static std::optional<platform::WebResource> fetchResource(const ResourceFunction& resources,
                                                              const std::string& path) noexcept;
    static void onViewReady(platform::WebViewKit& view, const std::string& startAddress, Impl* impl);
    static void followScale(Impl* impl, int scale) noexcept;
    static platform::ScriptReply receive64(Impl* impl,
                                           const std::vector<platform::ScriptValue>& arguments) noexcept;

    std::unique_ptr<Impl> impl;
};

} // namespace zelvane::webview_gui

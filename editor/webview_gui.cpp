/*
 * Puts the editor page in a platform browser view and carries binary messages between page and
 * native code. create builds the view options, whose fetch, ready and scale callbacks reach back
 * through the heap Impl; its address stays fixed while the unique_ptr holding it moves into the
 * WebviewGui. owner is set only after that, so callbacks arriving earlier find it null and do
 * nothing. Once the browser is ready, the bridge script is installed, the receive function bound
 * and the start address opened; page messages then arrive base64 encoded in receive64, and send
 * leaves by evaluating a call to the page's send function.
 */
#include "editor/webview_gui.h"

#include "editor/base64.h"
#include "editor/bridge_script.h"
#include "editor/page_resources.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <utility>

namespace zelvane::webview_gui {

// The browser view and the way back from its callbacks to the view that owns
// it; `owner` is set once the view exists.
struct WebviewGui::Impl {
    // Null until create has built the WebviewGui; receive64 and followScale check it before use.
    WebviewGui* owner = nullptr;
    platform::Platform* platform = nullptr;
    // Owned here; destroying it ends every callback the kit holds.
    std::unique_ptr<platform::WebViewKit> view;
};

namespace {

// The page calls the first, bound in onViewReady; send runs a call to the second in the page.
constexpr char kReceiveFunction[] = "_WebviewGui_receive64";
constexpr char kSendFunction[] = "_WebviewGui_send64";

// Whether a request path could name something outside the served directory:
// a parent segment, or a name Windows reads as one (only dots and spaces:
// trailing ones are dropped), or a drive or stream (':'), split at either
// separator since Windows takes both.
bool leavesDirectory(std::string_view path) {
    // Any colon is refused, before the segments are walked.
    if (path.find(':') != std::string_view::npos) return true;
    while (!path.empty()) {
        // The segment runs to the next '/' or '\', or to the end; for "a/../b" the segments are
        // "a", ".." and "b", and ".." returns true.
        const std::size_t end = std::min(path.find_first_of("/\\"), path.size());
        const std::string_view segment = path.substr(0, end);
        const bool dotsAndSpaces = segment.find_first_not_of(". ") == std::string_view::npos;
        // A segment of dots and spaces needs two or more dots to count: "." and "" (from a doubled
        // slash) pass, while "..", "..." and ". ." do not.
        if (dotsAndSpaces && std::count(segment.begin(), segment.end(), '.') >= 2) return true;
        // Skips the segment and its separator; after a trailing separator the min leaves the path
        // empty and the loop ends.
        path.remove_prefix(std::min(end + 1, path.size()));
    }
    return false;
}

// A window size in whole pixels as the window calls take it.
int toPixels(double size) {
    // Also catches NaN, which fails every comparison: NaN and negative sizes become 0.
    if (!(size > 0.0)) return 0;
    if (size >= static_cast<double>(INT_MAX)) return INT_MAX;
    // Rounds halves away from zero: 2.5 becomes 3.
    return static_cast<int>(std::lround(size));
}

} // namespace

WebviewGui::WebviewGui(std::unique_ptr<Impl> parts) : impl(std::move(parts)) {}

std::unique_ptr<WebviewGui> WebviewGui::create(WebviewPlatform platform, const std::string& startPath,
                                               ResourceFunction resources) {
    if (platform == WebviewPlatform::none) return nullptr;
    auto impl = std::make_unique<Impl>();
    // Impl is filled in before the options, whose callbacks hold implAddress rather than the
    // unique_ptr that later moves.
    impl->platform = &platform::currentPlatform();
    Impl* const implAddress = impl.get();
    const std::string origin(impl->platform->origin());
    platform::WebViewOptions options{
        .developerTools = false,
        .userAgent = {},
        .origin = origin,
        .fetch = [resources = std::move(resources)](
                     const std::string& path) { return fetchResource(resources, path); },
        .ready = [startAddress = origin + startPath,
                  implAddress](platform::WebViewKit& view) { onViewReady(view, startAddress, implAddress); },
        .scaleChanged = [implAddress](int scale) { followScale(implAddress, scale); },
    };
    impl->view = impl->platform->createWebView(std::move(options));
    if (!impl->view) return nullptr;
    std::unique_ptr<WebviewGui> gui(new WebviewGui(std::move(impl)));
    // From here on receive64 and followScale reach the owner's receiver and scale follower.
    gui->impl->owner = gui.get();
    return gui;
}

std::unique_ptr<WebviewGui> WebviewGui::create(WebviewPlatform platform, const std::string& startPath,
                                               const std::string& directory) {
    // The directory string is captured by value, so the function stays valid after the caller's
    // string is gone.
    return create(platform, startPath, [directory](const char* path, Resource& resource) {
        return readDirectoryFile(directory, path, resource);
    });
}

bool WebviewGui::readDirectoryFile(const std::string& directory, const char* path, Resource& resource) {
    // Without a directory the names would start at the drive's root.
    if (path == nullptr || directory.empty() || leavesDirectory(path)) return false;
    try {
        constexpr char separator = static_cast<char>(std::filesystem::path::preferred_separator);
        std::string relative(path);
        std::replace(relative.begin(), relative.end(), '/', separator);
        // The directory is joined to the path as it stands, so it needs its own trailing separator
        // for the name to land inside it.
        const std::string name = directory + relative;
        // A directory opens as a stream on some systems and reports a size
        // it does not have.
        std::error_code error;
        if (!std::filesystem::is_regular_file(name, error)) return false;
        // Opened at the end, so tellg gives the file's size in bytes.
        std::ifstream file(name, std::ios::binary | std::ios::ate);
        if (!file.is_open()) return false;
        const std::streamoff size = file.tellg();
        if (size < 0) return false;
        resource.bytes.resize(static_cast<std::size_t>(size));
        file.seekg(0);
        file.read(reinterpret_cast<char*>(resource.bytes.data()), size);
        // A read that stops short sets the stream's fail and end bits and answers false; the bytes
        // then hold the part read.
        return file.good();
    } catch (...) {
        return false;
    }
}

WebviewGui::~WebviewGui() {
    // create never returns a WebviewGui without a view.
    if (impl->view) {
        platform::WindowHandle window = impl->view->windowHandle();
        impl->platform->showWindow(window);
        impl->platform->setParent(window, nullptr);
    }
}

void WebviewGui::detach() noexcept { impl->platform->setParent(impl->view->windowHandle(), nullptr); }

int WebviewGui::eventDescriptor() const noexcept { return impl->view->eventDescriptor(); }

bool WebviewGui::ended() const noexcept { return impl->view->ended(); }

void WebviewGui::endSeen() noexcept { impl->view->endSeen(); }

std::optional<platform::WebResource> WebviewGui::fetchResource(const ResourceFunction& resources,
                                                               const std::string& path) noexcept {
    try {
        // The browser asks for "//name" where the address had a doubled slash.
        const std::string fixed = path.starts_with("//") ? path.substr(1) : path;
        Resource resource;
        // An empty resource function answers "no such resource" for every path.
        if (!resources || !resources(fixed.c_str(), resource)) return std::nullopt;
        // A type from the resource function wins; otherwise the path's extension chooses it.
        std::string type = resource.type.empty() ? mimeTypeForPath(fixed.c_str()) : std::move(resource.type);
        return platform::WebResource{std::move(resource.bytes), std::move(type)};
    } catch (...) {
        return std::nullopt;
    }
}

void WebviewGui::onViewReady(platform::WebViewKit& view, const std::string& startAddress, Impl* impl) {
    // Added before the first navigation, so the bridge runs in the start page too.
    view.addInitScript(std::string(bridgeScript()));
    view.bind(kReceiveFunction, [impl](const std::vector<platform::ScriptValue>& arguments) {
        return receive64(impl, arguments);
    });
    view.navigate(startAddress);
}

platform::ScriptReply WebviewGui::receive64(Impl* impl,
                                            const std::vector<platform::ScriptValue>& arguments) noexcept {
    // The reply every call ends with unless the argument is no string: the page's promise resolves
    // to true.
    const platform::ScriptReply done{.value = true, .error = {}};
    // A call without exactly one argument, or before a receiver is set, is dropped but still
    // resolves the page's promise.
    if (impl->owner == nullptr || !impl->owner->receiver || arguments.size() != 1) return done;
    const std::string* text = std::get_if<std::string>(&arguments.front());
    // Rejects the page's promise with this text.
    if (text == nullptr) return {.value = {}, .error = "Value is not a string"};
    try {
        std::vector<std::uint8_t> bytes;
        // Base64 turns four characters into three bytes; for 8 characters this reserves 6 + 4 = 10
        // bytes.
        bytes.reserve(text->size() / 4 * 3 + 4);
        decodeBase64(*text, bytes);
        // Only a message whose length fits the Receiver's 32-bit length is handed over.
        if (bytes.size() <= UINT32_MAX)
            impl->owner->receiver(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    } catch (...) {
        // Out of memory: the message is lost; the page's "ready" repairs it.
    }
    return done;
}

void WebviewGui::followScale(Impl* impl, int scale) noexcept {
    if (impl->owner != nullptr && impl->owner->scaleFollower) impl->owner->scaleFollower(scale);
}

bool WebviewGui::send(const std::uint8_t* bytes, std::uint64_t length) noexcept {
    // A null pointer is taken only with length 0, which sends an empty string.
    if (bytes == nullptr && length > 0) return false;
    try {
        // The script reads _WebviewGui_send64("<base64 of the message>");.
        std::string script = kSendFunction;
        script += "(\"";
        script += encodeBase64(bytes, static_cast<std::size_t>(length));
        script += "\");";
        // Succeeds as soon as the browser takes the script; whether the page handled it is not
        // known here.
        return impl->view->evaluateScript(script);
    } catch (...) {
        return false;
    }
}

void WebviewGui::setParent(platform::WindowHandle parent) noexcept {
    platform::WindowHandle window = impl->view->windowHandle();
    impl->platform->setParent(window, parent);
    impl->platform->showWindow(window);
    // Repaints the parent once the child window is shown inside it.
    impl->platform->updateWindow(parent);
}

void WebviewGui::setSize(double width, double height) noexcept {
    // The view fills the parent from its top-left corner.
    impl->platform->moveWindow(impl->view->windowHandle(), 0, 0, toPixels(width), toPixels(height), true);
}

} // namespace zelvane::webview_gui

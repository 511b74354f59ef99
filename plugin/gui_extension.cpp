#include "plugin/gui_extension.h"

#include "editor/page_address.h"
#include "plugin/gui_registry.h"
#include "plugin/resource_stream.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

namespace zelvane {

namespace {

using webview_gui::WebviewGui;
using webview_gui::WebviewPlatform;

// Room for the MIME type get_resource writes; the longest known is 39 bytes.
constexpr std::size_t kMimeCapacity = 256;

bool sameText(const char* text, const char* expected) {
    return text != nullptr && std::strcmp(text, expected) == 0;
}

WebviewPlatform platformOf(const char* api) {
    if (sameText(api, CLAP_WINDOW_API_WIN32)) return WebviewPlatform::win32;
    if (sameText(api, CLAP_WINDOW_API_COCOA)) return WebviewPlatform::cocoa;
    if (sameText(api, CLAP_WINDOW_API_X11)) return WebviewPlatform::x11;
    return WebviewPlatform::none;
}

// The window a host hands over, read from the union member of the api the
// view was made for.
platform::WindowHandle windowOf(const clap_window& window, WebviewPlatform api) {
    switch (api) {
    case WebviewPlatform::win32:
        return window.win32;
    case WebviewPlatform::cocoa:
        return window.cocoa;
    case WebviewPlatform::x11:
        return reinterpret_cast<platform::WindowHandle>(static_cast<std::uintptr_t>(window.x11));
    case WebviewPlatform::none:
        break;
    }
    return nullptr;
}

const char* apiName(WebviewPlatform api) {
    switch (api) {
    case WebviewPlatform::win32:
        return CLAP_WINDOW_API_WIN32;
    case WebviewPlatform::cocoa:
        return CLAP_WINDOW_API_COCOA;
    case WebviewPlatform::x11:
        return CLAP_WINDOW_API_X11;
    case WebviewPlatform::none:
        break;
    }
    return "";
}

// A CSS size in device pixels at `scale`, within what the host's sizes hold.
std::uint32_t inDevicePixels(std::uint32_t size, int scale) {
    return static_cast<std::uint32_t>(
        std::min<std::uint64_t>(std::uint64_t{size} * static_cast<std::uint64_t>(scale), UINT32_MAX));
}

// A device size in CSS pixels at `scale`, rounded up, so that the page
// covers a window whose size is no multiple of it.
std::uint32_t inCssPixels(std::uint32_t size, int scale) {
    const auto factor = static_cast<std::uint64_t>(scale);
    return static_cast<std::uint32_t>((std::uint64_t{size} + factor - 1) / factor);
}

// The window api of the system this build runs on: what a host without
// "clap.webview/3" should ask for.
#if defined(_WIN32)
constexpr const char* kNativeApi = CLAP_WINDOW_API_WIN32;
#elif defined(__APPLE__)
constexpr const char* kNativeApi = CLAP_WINDOW_API_COCOA;
#else
constexpr const char* kNativeApi = CLAP_WINDOW_API_X11;
#endif

// The extension of a callback's plug-in; null for a pointer no live
// instance registered, which every callback answers with its failure value.
WebviewGuiExtension* extensionOf(const clap_plugin* plugin) { return findGuiExtension(plugin); }

constexpr clap_plugin_gui kGuiTable{
    .is_api_supported =
        [](const clap_plugin* plugin, const char* api, bool isFloating) noexcept {
            const WebviewGuiExtension* extension = extensionOf(plugin);
            return extension != nullptr && extension->supportsApi(api, isFloating);
        },
    // A host that cannot show pages gets the windowing api of its system.
    .get_preferred_api =
        [](const clap_plugin* plugin, const char** api, bool* isFloating) noexcept {
            const WebviewGuiExtension* extension = extensionOf(plugin);
            if (extension == nullptr || api == nullptr || isFloating == nullptr) return false;
            *api = extension->hostWebviewExt != nullptr ? CLAP_WINDOW_API_WEBVIEW : kNativeApi;
            *isFloating = false;
            return true;
        },
    .create =
        [](const clap_plugin* plugin, const char* api, bool isFloating) noexcept {
            WebviewGuiExtension* extension = extensionOf(plugin);
            if (extension == nullptr) return false;
            try {
                return extension->create(api, isFloating);
            } catch (...) {
                return false;
            }
        },
    .destroy =
        [](const clap_plugin* plugin) noexcept {
            if (WebviewGuiExtension* extension = extensionOf(plugin)) extension->destroy();
        },
    // The page follows the display's scale, as GTK or the host's browser has
    // it, never the host's.
    .set_scale = [](const clap_plugin*, double) noexcept { return false; },
    .get_size =
        [](const clap_plugin* plugin, std::uint32_t* width, std::uint32_t* height) noexcept {
            WebviewGuiExtension* extension = extensionOf(plugin);
            if (extension == nullptr || width == nullptr || height == nullptr) return false;
            *width = extension->deviceWidth();
            *height = extension->deviceHeight();
            return true;
        },
    .can_resize = [](const clap_plugin* plugin) noexcept { return extensionOf(plugin) != nullptr; },
    .get_resize_hints =
        [](const clap_plugin* plugin, clap_gui_resize_hints* hints) noexcept {
            if (extensionOf(plugin) == nullptr || hints == nullptr) return false;
            *hints = clap_gui_resize_hints{
                .can_resize_horizontally = true,
                .can_resize_vertically = true,
                .preserve_aspect_ratio = false,
                .aspect_ratio_width = 0,
                .aspect_ratio_height = 0,
            };
            return true;
        },
    .adjust_size =
        [](const clap_plugin* plugin, std::uint32_t* width, std::uint32_t* height) noexcept {
            const WebviewGuiExtension* extension = extensionOf(plugin);
            if (extension == nullptr) return false;
            if (width != nullptr && height != nullptr) extension->adjustDeviceSize(*width, *height);
            return true;
        },
    .set_size =
        [](const clap_plugin* plugin, std::uint32_t width, std::uint32_t height) noexcept {
            WebviewGuiExtension* extension = extensionOf(plugin);
            if (extension == nullptr) return false;
            extension->setDeviceSize(width, height);
            return true;
        },
    .set_parent =
        [](const clap_plugin* plugin, const clap_window* window) noexcept {
            WebviewGuiExtension* extension = extensionOf(plugin);
            return extension != nullptr && extension->setParent(window);
        },
    .set_transient = [](const clap_plugin*, const clap_window*) noexcept { return false; },
    .suggest_title = [](const clap_plugin*, const char*) noexcept {},
    .show =
        [](const clap_plugin* plugin) noexcept {
            WebviewGuiExtension* extension = extensionOf(plugin);
            return extension != nullptr && extension->show();
        },
    .hide =
        [](const clap_plugin* plugin) noexcept {
            WebviewGuiExtension* extension = extensionOf(plugin);
            return extension != nullptr && extension->hide();
        },
};

} // namespace

WebviewGuiExtension::WebviewGuiExtension(const clap_plugin* ownPlugin, const clap_host* ownHost)
    : gui(&guiTable), hostWebview(&hostWebviewTable), plugin(ownPlugin), host(ownHost), service(ownHost) {
    hostWebviewTable.send = [](const clap_host* owner, const void* buffer, std::uint32_t size) noexcept {
        WebviewGuiExtension* extension = findGuiExtension(owner);
        return extension != nullptr && extension->sendToPage(buffer, size);
    };
    guiTable = kGuiTable;
    registerGuiExtension(ownPlugin, *this);
    try {
        registerGuiExtension(ownHost, *this);
    } catch (...) {
        unregisterGuiExtension(*this);
        throw;
    }
}

WebviewGuiExtension::~WebviewGuiExtension() {
    closeView();
    unregisterGuiExtension(*this);
}

bool WebviewGuiExtension::supportsApi(const char* api, bool isFloating) const {
    if (api == nullptr) return false;
    if (sameText(api, CLAP_WINDOW_API_WEBVIEW)) return true;
    if (isFloating || platformOf(api) == WebviewPlatform::none) return false;
    // Every host can run the view's work (see ViewService), so this holds
    // also for a host that offers nothing, as a scan's stand-in host does.
    return platform::currentPlatform().embedsWindowsOf(api);
}

bool WebviewGuiExtension::create(const char* api, bool isFloating) {
    if (api == nullptr) return false;
    if (sameText(api, CLAP_WINDOW_API_WEBVIEW)) {
        // An open view goes, as a create of another api replaces it: the
        // page and its messages are the host's now.
        closeView();
        view = CreatedView::pageInHost();
        return true;
    }
    if (!supportsApi(api, isFloating)) return false;
    fillUri();
    const std::string text = startTextOf(uri);
    const WebviewPlatform platform = platformOf(api);
    std::unique_ptr<WebviewGui> opened;
    if (const std::optional<DirectoryRoute> route = directoryRouteOf(text)) {
        opened = WebviewGui::create(platform, route->startPath, route->directory);
    } else {
        opened = WebviewGui::create(platform, text, [this](const char* path, WebviewGui::Resource& resource) {
            return fetchPluginResource(path, resource);
        });
    }
    if (!opened) {
        logWhyNoView();
        return false;
    }
    // The service runs one view's work at a time: the old view goes first.
    closeView();
    if (!serve(*opened)) return false;
    opened->receiver = [this](const std::uint8_t* bytes, std::uint32_t length) {
        forwardToPlugin(bytes, length);
    };
    opened->scaleFollower = [this](int newScale) { followScale(newScale); };
    view = CreatedView::ownView(platform, std::move(opened));
    // As the platform expects it, until the view tells its own.
    viewScale = platform::currentPlatform().displayScale();
    // The size the host was told, before the host places the view.
    resizeView();
    return true;
}

void WebviewGuiExtension::logWhyNoView() const {
    if (hostLog == nullptr || hostLog->log == nullptr) return;
    const std::string why = platform::currentPlatform().whyNoView();
    if (!why.empty()) hostLog->log(host, CLAP_LOG_ERROR, why.c_str());
}

bool WebviewGuiExtension::serve(const WebviewGui& opened) {
    platform::Platform& platform = platform::currentPlatform();
    if (!platform.needsPendingWorkCalls()) return true;
    if (!service.start(opened.eventDescriptor())) return false;
    servedPlatform = &platform;
    return true;
}

void WebviewGuiExtension::destroy() noexcept {
    closeView();
    view = CreatedView();
}

void WebviewGuiExtension::closeView() noexcept {
    // The service stops first: its thread watches the view's descriptor.
    service.stop();
    servedPlatform = nullptr;
    view.closeOwnView();
    parentWindow = nullptr;
    endedViewWaits = false;
}

void WebviewGuiExtension::runWork(bool inHostCall) noexcept {
    if (servedPlatform == nullptr || endedViewWaits) return;
    servedPlatform->runPendingWork();
    service.done();
    WebviewGui* open = view.open();
    if (open == nullptr || !open->ended()) return;
    if (inHostCall && host->request_callback != nullptr) {
        // Closing gives the host's timer or descriptor back, which must not
        // happen while the host walks them; the view keeps its descriptor
        // open until then, quiet, so that the host's loop does not spin on it.
        endedViewWaits = true;
        open->endSeen();
        host->request_callback(host);
        return;
    }
    closeEndedView();
}

void WebviewGuiExtension::closeEndedView() noexcept {
    closeView();
    if (hostGui != nullptr && hostGui->closed != nullptr) hostGui->closed(host, true);
}

bool WebviewGuiExtension::onFd(int fd) noexcept {
    if (!service.onFd(fd)) return false;
    runWork(true);
    return true;
}

bool WebviewGuiExtension::onTimer(clap_id id) noexcept {
    if (!service.onTimer(id)) return false;
    runWork(true);
    return true;
}

bool WebviewGuiExtension::onMainThread() noexcept {
    if (endedViewWaits) {
        closeEndedView();
        return true;
    }
    if (!service.onMainThread()) return false;
    runWork(false);
    return true;
}

void WebviewGuiExtension::fillUri() {
    auto useText = [this](const char* text) { std::strncpy(uri, text, kUriCapacity - 1); };
    if (pluginWebview == nullptr) {
        useText("data:text/html,no%20plugin%20webview%20ext");
        return;
    }
    constexpr std::uint32_t capacity = kUriCapacity - 1; // the last byte stays NUL
    const std::int32_t length =
        pluginWebview->get_uri != nullptr ? pluginWebview->get_uri(plugin, uri, capacity) : 0;
    if (length > static_cast<std::int32_t>(capacity)) {
        useText("data:text/html,URI%20too%20long");
    } else if (length < 1) {
        useText("data:text/html,get_uri%20error");
    }
}

bool WebviewGuiExtension::sendToPage(const void* bytes, std::uint64_t length) noexcept {
    if (WebviewGui* open = view.open()) return open->send(static_cast<const std::uint8_t*>(bytes), length);
    if (hostWebviewExt == nullptr || hostWebviewExt->send == nullptr) return false;
    if (length > UINT32_MAX) return false;
    return hostWebviewExt->send(host, bytes, static_cast<std::uint32_t>(length));
}

bool WebviewGuiExtension::hostShowsPage() const {
    return view.isPageInHost() || (view.isNothing() && hostWebviewExt != nullptr);
}

int WebviewGuiExtension::scale() const {
    if (view.open() != nullptr) return viewScale;
    return hostShowsPage() ? 1 : platform::currentPlatform().displayScale();
}

std::uint32_t WebviewGuiExtension::largestDeviceSize() const {
    if (hostShowsPage()) return UINT32_MAX;
    return static_cast<std::uint32_t>(platform::largestWindowSide(scale()));
}

bool WebviewGuiExtension::holdsHostSize() const {
    const int factor = scale();
    return hostSize.scale == factor && inCssPixels(hostSize.width, factor) == width &&
           inCssPixels(hostSize.height, factor) == height;
}

std::uint32_t WebviewGuiExtension::deviceWidth() const {
    return std::min(holdsHostSize() ? hostSize.width : inDevicePixels(width, scale()), largestDeviceSize());
}

std::uint32_t WebviewGuiExtension::deviceHeight() const {
    return std::min(holdsHostSize() ? hostSize.height : inDevicePixels(height, scale()), largestDeviceSize());
}

void WebviewGuiExtension::setDeviceSize(std::uint32_t newWidth, std::uint32_t newHeight) noexcept {
    const int factor = scale();
    newWidth = std::min(newWidth, largestDeviceSize());
    newHeight = std::min(newHeight, largestDeviceSize());
    width = inCssPixels(newWidth, factor);
    height = inCssPixels(newHeight, factor);
    hostSize = {newWidth, newHeight, factor};
    if (WebviewGui* open = view.open()) open->setSize(newWidth, newHeight);
}

void WebviewGuiExtension::adjustDeviceSize(std::uint32_t& proposedWidth,
                                           std::uint32_t& proposedHeight) const {
    const auto factor = static_cast<std::uint32_t>(scale());
    const std::uint32_t largest = largestDeviceSize();
    // Within what the window can take, then down to a multiple, so the
    // window stays inside what the host offered, but never to nothing.
    auto whole = [factor, largest](std::uint32_t& size) {
        size = std::min(size, largest);
        if (size >= factor) size -= size % factor;
    };
    whole(proposedWidth);
    whole(proposedHeight);
}

void WebviewGuiExtension::resizeView() noexcept {
    if (WebviewGui* open = view.open()) open->setSize(deviceWidth(), deviceHeight());
}

void WebviewGuiExtension::followScale(int newScale) noexcept {
    if (view.open() == nullptr || newScale == viewScale) return;
    const std::uint32_t heldWidth = deviceWidth();
    const std::uint32_t heldHeight = deviceHeight();
    viewScale = newScale;
    if (requestEntireState) requestEntireState();
    if (hostGui != nullptr && hostGui->request_resize != nullptr &&
        hostGui->request_resize(host, deviceWidth(), deviceHeight())) {
        resizeView();
        return;
    }
    width = inCssPixels(heldWidth, newScale);
    height = inCssPixels(heldHeight, newScale);
    hostSize = {heldWidth, heldHeight, newScale};
}

bool WebviewGuiExtension::setParent(const clap_window* window) noexcept {
    WebviewGui* open = view.open();
    if (open == nullptr || window == nullptr) return false;
    // A window of another api than the view's holds a handle of another kind.
    if (!sameText(window->api, apiName(view.ownApi()))) return false;
    parentWindow = windowOf(*window, view.ownApi());
    open->setParent(parentWindow);
    return true;
}

bool WebviewGuiExtension::show() noexcept {
    WebviewGui* open = view.open();
    if (open == nullptr) return false;
    if (parentWindow != nullptr) open->setParent(parentWindow);
    return true;
}

bool WebviewGuiExtension::hide() noexcept {
    WebviewGui* open = view.open();
    if (open == nullptr) return false;
    open->detach();
    return true;
}

bool WebviewGuiExtension::fetchPluginResource(const char* path, WebviewGui::Resource& resource) {
    if (pluginWebview == nullptr || pluginWebview->get_resource == nullptr) return false;
    char mime[kMimeCapacity]{};
    ResourceStream stream(resource);
    const bool found = pluginWebview->get_resource(plugin, path, mime, kMimeCapacity - 1, &stream.stream);
    if (found) resource.type = mime;
    return found;
}

void WebviewGuiExtension::forwardToPlugin(const std::uint8_t* bytes, std::uint32_t length) {
    if (pluginWebview != nullptr && pluginWebview->receive != nullptr)
        pluginWebview->receive(plugin, bytes, length);
}

} // namespace zelvane

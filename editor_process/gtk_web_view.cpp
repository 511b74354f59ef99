#include "editor_process/gtk_web_view.h"

#include "editor/platform/platform.h"
#include "editor/platform/view_frames.h"
#include "editor_process/error_trap.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>

namespace zelvane::platform {

namespace {

template <class Function>
GCallback asCallback(Function* function) {
    return reinterpret_cast<GCallback>(function);
}

bool isScriptName(const std::string& name) {
    auto nameCharacter = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
               c == '$';
    };
    return !name.empty() && !(name[0] >= '0' && name[0] <= '9') &&
           std::all_of(name.begin(), name.end(), nameCharacter);
}

} // namespace

GtkWebView::GtkWebView(GtkWebViewOwner& viewOwner, const gtk::GtkRuntime& runtime, WebViewOptions viewOptions)
    : owner(viewOwner), gtk(runtime), options(std::move(viewOptions)), displayScale(runtime),
      scaleRepaint(runtime) {}

GtkWebView::~GtkWebView() {
    // Requests while the view goes reach nothing.
    owner.viewGoing(*this);
    scaleRepaint.forget();
    if (window != nullptr) {
        // The window goes, and the view with it; none of their signals may
        // reach this object any more.
        GtkWidget* closing = window;
        window = nullptr;
        webView = nullptr;
        gtk.gtk_widget_destroy(closing);
        gtk.XFlush(gtk.xDisplay);
    }
    if (contentManager != nullptr) {
        // The manager may outlive this object inside WebKit.
        for (const auto& [name, binding] : bindings)
            gtk.g_signal_handler_disconnect(contentManager, binding->handler);
        gtk.g_object_unref(contentManager);
    }
}

gulong GtkWebView::connect(gpointer instance, const char* signal, GCallback callback, gpointer data) {
    return gtk.g_signal_connect_data(instance, signal, callback, data, nullptr,
                                     static_cast<GConnectFlags>(0));
}

bool GtkWebView::build() {
    contentManager = gtk.webkit_user_content_manager_new();
    WebKitSettings* settings = gtk.webkit_settings_new();
    gtk.webkit_settings_set_enable_developer_extras(settings, options.developerTools ? TRUE : FALSE);
    if (!options.userAgent.empty()) gtk.webkit_settings_set_user_agent(settings, options.userAgent.c_str());
    webView = static_cast<WebKitWebView*>(gtk.g_object_new(gtk.webkit_web_view_get_type(), "web-context",
                                                           gtk.context, "user-content-manager",
                                                           contentManager, "settings", settings, nullptr));
    gtk.g_object_unref(settings);
    // No transparent view: the window has the
    // screen's visual, without alpha, so nothing could show through, and
    // until the page's first picture a transparent view shows black. WebKit's
    // own opaque white is the top of the page's background.
    connect(webView, "load-failed", asCallback(&onLoadFailed), this);
    connect(webView, "context-menu", asCallback(&onContextMenu), this);

    window = gtk.gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk.gtk_window_set_decorated(reinterpret_cast<GtkWindow*>(window), FALSE);
    gtk.gtk_container_add(reinterpret_cast<GtkContainer*>(window), reinterpret_cast<GtkWidget*>(webView));
    connect(window, "destroy", asCallback(&onWindowDestroyed), this);
    // On the view itself: it keeps its presses from the window around it.
    connect(webView, "button-press-event", asCallback(&onButtonPress), this);
    gtk.gtk_widget_realize(window);
    GdkWindow* gdkWindow = gtk.gtk_widget_get_window(window);
    if (gdkWindow == nullptr) return false;
    xWindow_ = gtk.gdk_x11_window_get_xid(gdkWindow);
    if (xWindow_ == 0) return false;
    displayScale.follow(window, [this](int scale) { followScale(scale); });
    return true;
}

void GtkWebView::place(int x, int y, int width, int height) {
    placed = {x, y, width, height};
    fit();
    scaleRepaint.placed();
}

void GtkWebView::fit() {
    if (window == nullptr || !placed) return;
    // Whatever the frame or the host's window said: X refuses windows of no
    // size, and a window past the largest ends WebKit's page process, after
    // which the view shows nothing.
    const int largest = largestWindowSide(displayScale.factor());
    const auto [x, y, placedWidth, placedHeight] = *placed;
    const int width = std::clamp(placedWidth, 1, largest);
    const int height = std::clamp(placedHeight, 1, largest);
    gtk.gtk_widget_set_size_request(window, displayScale.logical(width), displayScale.logical(height));
    gtk.XMoveResizeWindow(gtk.xDisplay, xWindow_, x, y, static_cast<unsigned>(width),
                          static_cast<unsigned>(height));
    gtk.XFlush(gtk.xDisplay);
}

bool GtkWebView::placeIn(::Window parent) {
    hostWindow_ = parent;
    ErrorTrap trap(gtk);
    gtk.XReparentWindow(gtk.xDisplay, xWindow_, parent, 0, 0);
    return !trap.failed();
}

void GtkWebView::takeOut() {
    hostWindow_ = 0;
    gtk.XReparentWindow(gtk.xDisplay, xWindow_, DefaultRootWindow(gtk.xDisplay), 0, 0);
}

void GtkWebView::showPage(bool visible) {
    if (visible) {
        gtk.gtk_widget_show_all(window);
    } else {
        gtk.gtk_widget_hide(window);
    }
    gtk.XFlush(gtk.xDisplay);
}

void GtkWebView::followScale(int scale) {
    fit();
    // A view not placed yet has drawn nothing at the old scale.
    if (placed) scaleRepaint.scaleChanged(webView);
    if (options.scaleChanged) options.scaleChanged(scale);
}

void GtkWebView::serve(WebKitURISchemeRequest* request) const {
    std::optional<WebResource> resource;
    if (options.fetch) {
        try {
            const char* path = gtk.webkit_uri_scheme_request_get_path(request);
            resource = options.fetch(path != nullptr ? path : "/");
        } catch (...) {
            resource.reset();
        }
    }
    if (!resource) {
        refuseRequest(gtk, request);
        return;
    }
    GBytes* bytes = gtk.g_bytes_new(resource->bytes.data(), resource->bytes.size());
    GInputStream* stream = gtk.g_memory_input_stream_new_from_bytes(bytes);
    gtk.g_bytes_unref(bytes);
    WebKitURISchemeResponse* response =
        gtk.webkit_uri_scheme_response_new(stream, static_cast<gint64>(resource->bytes.size()));
    gtk.webkit_uri_scheme_response_set_content_type(response, resource->mimeType.c_str());
    gtk.webkit_uri_scheme_response_set_status(response, 200, "OK");
    gtk.webkit_uri_scheme_request_finish_with_response(request, response);
    gtk.g_object_unref(response);
    gtk.g_object_unref(stream);
}

void refuseRequest(const gtk::GtkRuntime& gtk, WebKitURISchemeRequest* request) {
    GError* error = gtk.g_error_new_literal(gtk.webkit_network_error_quark(),
                                            WEBKIT_NETWORK_ERROR_FILE_DOES_NOT_EXIST, "No such resource");
    gtk.webkit_uri_scheme_request_finish_error(request, error);
    gtk.g_error_free(error);
}

bool GtkWebView::addInitScript(const std::string& script) {
    if (contentManager == nullptr) return false;
    WebKitUserScript* userScript =
        gtk.webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    gtk.webkit_user_content_manager_add_script(contentManager, userScript);
    gtk.webkit_user_script_unref(userScript);
    return true;
}

// The page function posts its arguments as one array to a message handler
// of the same name, whose reply settles the promise it returns.
bool GtkWebView::bind(const std::string& name, BoundFunction function) {
    if (contentManager == nullptr || !isScriptName(name)) return false;
    if (const auto bound = bindings.find(name); bound != bindings.end()) {
        bound->second->function = std::move(function);
        return true;
    }
    if (!gtk.webkit_user_content_manager_register_script_message_handler_with_reply(contentManager,
                                                                                    name.c_str(), nullptr)) {
        return false;
    }
    auto binding = std::make_unique<Binding>(Binding{this, std::move(function)});
    binding->handler = connect(contentManager, ("script-message-with-reply-received::" + name).c_str(),
                               asCallback(&onScriptMessage), binding.get());
    bindings.emplace(name, std::move(binding));
    const std::string script = "window." + name + " = function () { return window.webkit.messageHandlers." +
                               name + ".postMessage(Array.prototype.slice.call(arguments)); };";
    addInitScript(script);
    evaluateScript(script);
    return true;
}

bool GtkWebView::navigate(const std::string& address) {
    if (webView == nullptr) return false;
    gtk.webkit_web_view_load_uri(webView, address.c_str());
    return true;
}

bool GtkWebView::evaluateScript(const std::string& script) {
    if (webView == nullptr) return false;
    gtk.webkit_web_view_evaluate_javascript(webView, script.c_str(), static_cast<gssize>(script.size()),
                                            nullptr, nullptr, nullptr, nullptr, nullptr);
    return true;
}

void GtkWebView::announceReady() {
    try {
        if (options.ready) options.ready(*this);
    } catch (...) {
        // The page stays empty; the host keeps running.
    }
}

// No error page: a page that cannot load is
// better left blank than replaced by one.
gboolean GtkWebView::onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer) noexcept {
    return TRUE;
}

// The browser's own menu (reload, back) has no place in an editor.
gboolean GtkWebView::onContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*,
                                   gpointer) noexcept {
    return TRUE;
}

void GtkWebView::windowGone() {
    if (window != nullptr) gtk.gtk_widget_destroy(window);
}

// GTK's window is destroyed: by this object, or as X destroyed its own.
void GtkWebView::onWindowDestroyed(GtkWidget*, gpointer data) noexcept {
    auto& self = *static_cast<GtkWebView*>(data);
    self.window = nullptr;
    self.webView = nullptr;
    self.scaleRepaint.forget();
}

// Inside another program's window no window manager hands us the keyboard:
// a click into the page takes it, so its controls get keys wherever the
// pointer goes, and GTK tells WebKit that the page has the focus. Only a
// click takes it: the editor never takes it back from whoever took it later.
gboolean GtkWebView::onButtonPress(GtkWidget*, GdkEvent* event, gpointer data) noexcept {
    auto& self = *static_cast<GtkWebView*>(data);
    if (self.hostWindow_ == 0 || event->type != GDK_BUTTON_PRESS) return FALSE;
    self.owner.pressedInto(self, event->button.time);
    return FALSE;
}

gboolean GtkWebView::onScriptMessage(WebKitUserContentManager*, JSCValue* value,
                                     WebKitScriptMessageReply* reply, gpointer data) noexcept {
    auto& binding = *static_cast<Binding*>(data);
    const gtk::GtkRuntime& gtk = binding.view->gtk;
    ScriptReply answer;
    try {
        answer = binding.function(binding.view->argumentsOf(value));
    } catch (...) {
        answer = {.value = {}, .error = "native function failed"};
    }
    if (!answer.error.empty()) {
        gtk.webkit_script_message_reply_return_error_message(reply, answer.error.c_str());
        return TRUE;
    }
    JSCValue* result = binding.view->scriptValueOf(answer.value, gtk.jsc_value_get_context(value));
    gtk.webkit_script_message_reply_return_value(reply, result);
    gtk.g_object_unref(result);
    return TRUE;
}

std::vector<ScriptValue> GtkWebView::argumentsOf(JSCValue* value) const {
    std::vector<ScriptValue> arguments;
    if (!gtk.jsc_value_is_array(value)) return arguments;
    JSCValue* length = gtk.jsc_value_object_get_property(value, "length");
    // Arguments of one page call read at most: what a call frame carries.
    const auto count =
        static_cast<int>(std::min<std::int64_t>(gtk.jsc_value_to_int32(length), frames::kMaxArguments));
    gtk.g_object_unref(length);
    for (int index = 0; index < count; ++index) {
        JSCValue* item = gtk.jsc_value_object_get_property_at_index(value, static_cast<guint>(index));
        if (gtk.jsc_value_is_string(item)) {
            char* text = gtk.jsc_value_to_string(item);
            arguments.emplace_back(std::string(text));
            gtk.g_free(text);
        } else if (gtk.jsc_value_is_number(item)) {
            arguments.emplace_back(gtk.jsc_value_to_double(item));
        } else if (gtk.jsc_value_is_boolean(item)) {
            arguments.emplace_back(gtk.jsc_value_to_boolean(item) != FALSE);
        } else {
            arguments.emplace_back(std::monostate{});
        }
        gtk.g_object_unref(item);
    }
    return arguments;
}

JSCValue* GtkWebView::scriptValueOf(const ScriptValue& value, JSCContext* context) const {
    if (const auto* flag = std::get_if<bool>(&value))
        return gtk.jsc_value_new_boolean(context, *flag ? TRUE : FALSE);
    if (const auto* number = std::get_if<double>(&value)) return gtk.jsc_value_new_number(context, *number);
    if (const auto* text = std::get_if<std::string>(&value))
        return gtk.jsc_value_new_string(context, text->c_str());
    return gtk.jsc_value_new_null(context);
}

} // namespace zelvane::platform

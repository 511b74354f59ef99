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

// WebKit's GTK 3 view keeps a hidden text view as a child of its own, to
// read the keyboard's bindings, and leaves it parented when the view goes:
// with its buffer, layout and style it would stay for good, each time a view
// is made anew. Destroyed as the view goes, WebKit forgets it as it would
// any child taken away.
void destroyKeyBindingWidget(const gtk::GtkRuntime& gtk, WebKitWebView* view) {
    struct Search {
        const gtk::GtkRuntime& gtk;
        GtkWidget* found = nullptr;
    } search{gtk};
    gtk.gtk_container_forall(
        reinterpret_cast<GtkContainer*>(view),
        [](GtkWidget* child, gpointer data) {
            auto& self = *static_cast<Search*>(data);
            if (self.gtk.g_type_check_instance_is_a(reinterpret_cast<GTypeInstance*>(child),
                                                    self.gtk.gtk_text_view_get_type()))
                self.found = child;
        },
        &search);
    if (search.found != nullptr) gtk.gtk_widget_destroy(search.found);
}

} // namespace

GtkWebView::GtkWebView(GtkWebViewOwner& viewOwner, const gtk::GtkRuntime& runtime, WebViewOptions viewOptions)
    : owner_(viewOwner), gtk_(runtime), options_(std::move(viewOptions)), displayScale_(runtime),
      scaleRepaint_(runtime) {}

GtkWebView::~GtkWebView() {
    // Requests while the view goes reach nothing.
    owner_.viewGoing(*this);
    scaleRepaint_.forget();
    if (window_ != nullptr) {
        // The window goes, and the view with it; none of their signals may
        // reach this object any more.
        GtkWidget* closing = window_;
        destroyKeyBindingWidget(gtk_, webView_);
        window_ = nullptr;
        webView_ = nullptr;
        gtk_.gtk_widget_destroy(closing);
        gtk_.XFlush(gtk_.xDisplay);
    }
    if (contentManager_ != nullptr) {
        // The manager may outlive this object inside WebKit.
        for (const auto& [name, binding] : bindings_)
            gtk_.g_signal_handler_disconnect(contentManager_, binding->handler);
        gtk_.g_object_unref(contentManager_);
    }
}

gulong GtkWebView::connect(gpointer instance, const char* signal, GCallback callback, gpointer data) {
    return gtk_.g_signal_connect_data(instance, signal, callback, data, nullptr,
                                      static_cast<GConnectFlags>(0));
}

bool GtkWebView::build() {
    contentManager_ = gtk_.webkit_user_content_manager_new();
    return buildWindow();
}

bool GtkWebView::rebuild() {
    mayLieInHostWindow_ = false;
    if (!buildWindow()) return false;
    fit();
    if (!address_.empty()) gtk_.webkit_web_view_load_uri(webView_, address_.c_str());
    return true;
}

bool GtkWebView::buildWindow() {
    WebKitSettings* settings = gtk_.webkit_settings_new();
    gtk_.webkit_settings_set_enable_developer_extras(settings, options_.developerTools ? TRUE : FALSE);
    if (!options_.userAgent.empty())
        gtk_.webkit_settings_set_user_agent(settings, options_.userAgent.c_str());
    webView_ = static_cast<WebKitWebView*>(gtk_.g_object_new(gtk_.webkit_web_view_get_type(), "web-context",
                                                             gtk_.context, "user-content-manager",
                                                             contentManager_, "settings", settings, nullptr));
    gtk_.g_object_unref(settings);
    // No transparent view: the window has the
    // screen's visual, without alpha, so nothing could show through, and
    // until the page's first picture a transparent view shows black. WebKit's
    // own opaque white is the top of the page's background.
    connect(webView_, "load-failed", asCallback(&onLoadFailed), this);
    connect(webView_, "context-menu", asCallback(&onContextMenu), this);

    window_ = gtk_.gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_.gtk_window_set_decorated(reinterpret_cast<GtkWindow*>(window_), FALSE);
    gtk_.gtk_container_add(reinterpret_cast<GtkContainer*>(window_), reinterpret_cast<GtkWidget*>(webView_));
    connect(window_, "destroy", asCallback(&onWindowDestroyed), this);
    // On the view itself: it keeps its presses from the window around it.
    connect(webView_, "button-press-event", asCallback(&onButtonPress), this);
    gtk_.gtk_widget_realize(window_);
    GdkWindow* gdkWindow = gtk_.gtk_widget_get_window(window_);
    if (gdkWindow == nullptr) return false;
    xWindow_ = gtk_.gdk_x11_window_get_xid(gdkWindow);
    if (xWindow_ == 0) return false;
    displayScale_.follow(window_, [this](int scale) { followScale(scale); });
    return true;
}

void GtkWebView::place(int x, int y, int width, int height) {
    placed_ = {x, y, width, height};
    fit();
    scaleRepaint_.placed();
}

void GtkWebView::fit() {
    if (window_ == nullptr || !placed_) return;
    // Whatever the frame or the host's window said: X refuses windows of no
    // size, and a window past the largest ends WebKit's page process, after
    // which the view shows nothing.
    const int largest = largestWindowSide(displayScale_.factor());
    const auto [x, y, placedWidth, placedHeight] = *placed_;
    const int width = std::clamp(placedWidth, 1, largest);
    const int height = std::clamp(placedHeight, 1, largest);
    // GTK sizes its window too, from the size X last reported (maybe an
    // earlier one of ours, its report still on the way) raised to the
    // smallest and cut to the largest size: with both the placed size, GTK
    // never puts back a side of an earlier one.
    GdkGeometry onlySize{};
    onlySize.min_width = onlySize.max_width = displayScale_.logical(width);
    onlySize.min_height = onlySize.max_height = displayScale_.logical(height);
    gtk_.gtk_window_set_geometry_hints(reinterpret_cast<GtkWindow*>(window_), nullptr, &onlySize,
                                       static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
    gtk_.XMoveResizeWindow(gtk_.xDisplay, xWindow_, x, y, static_cast<unsigned>(width),
                           static_cast<unsigned>(height));
    gtk_.XFlush(gtk_.xDisplay);
}

bool GtkWebView::placeIn(::Window parent) {
    hostWindow_ = parent;
    mayLieInHostWindow_ = true;
    ErrorTrap trap(gtk_);
    gtk_.XReparentWindow(gtk_.xDisplay, xWindow_, parent, 0, 0);
    return !trap.failed();
}

void GtkWebView::takeOut() {
    hostWindow_ = 0;
    takenOutAt_ = NextRequest(gtk_.xDisplay);
    gtk_.XReparentWindow(gtk_.xDisplay, xWindow_, DefaultRootWindow(gtk_.xDisplay), 0, 0);
}

void GtkWebView::reparented(::Window parent, unsigned long serial) {
    if (hostWindow_ == 0 && parent == DefaultRootWindow(gtk_.xDisplay) && serial >= takenOutAt_)
        mayLieInHostWindow_ = false;
}

void GtkWebView::showPage(bool visible) {
    if (visible) {
        gtk_.gtk_widget_show_all(window_);
    } else {
        gtk_.gtk_widget_hide(window_);
    }
    gtk_.XFlush(gtk_.xDisplay);
}

void GtkWebView::followScale(int scale) {
    fit();
    // A view not placed yet has drawn nothing at the old scale.
    if (placed_) scaleRepaint_.scaleChanged(webView_);
    if (options_.scaleChanged) options_.scaleChanged(scale);
}

void GtkWebView::serve(WebKitURISchemeRequest* request) const {
    std::optional<WebResource> resource;
    if (options_.fetch) {
        try {
            const char* path = gtk_.webkit_uri_scheme_request_get_path(request);
            resource = options_.fetch(path != nullptr ? path : "/");
        } catch (...) {
            resource.reset();
        }
    }
    if (!resource) {
        refuseRequest(gtk_, request);
        return;
    }
    GBytes* bytes = gtk_.g_bytes_new(resource->bytes.data(), resource->bytes.size());
    GInputStream* stream = gtk_.g_memory_input_stream_new_from_bytes(bytes);
    gtk_.g_bytes_unref(bytes);
    WebKitURISchemeResponse* response =
        gtk_.webkit_uri_scheme_response_new(stream, static_cast<gint64>(resource->bytes.size()));
    gtk_.webkit_uri_scheme_response_set_content_type(response, resource->mimeType.c_str());
    gtk_.webkit_uri_scheme_response_set_status(response, 200, "OK");
    gtk_.webkit_uri_scheme_request_finish_with_response(request, response);
    gtk_.g_object_unref(response);
    gtk_.g_object_unref(stream);
}

void refuseRequest(const gtk::GtkRuntime& gtk, WebKitURISchemeRequest* request) {
    GError* error = gtk.g_error_new_literal(gtk.webkit_network_error_quark(),
                                            WEBKIT_NETWORK_ERROR_FILE_DOES_NOT_EXIST, "No such resource");
    gtk.webkit_uri_scheme_request_finish_error(request, error);
    gtk.g_error_free(error);
}

bool GtkWebView::addInitScript(const std::string& script) {
    if (contentManager_ == nullptr) return false;
    WebKitUserScript* userScript =
        gtk_.webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    gtk_.webkit_user_content_manager_add_script(contentManager_, userScript);
    gtk_.webkit_user_script_unref(userScript);
    return true;
}

// The page function posts its arguments as one array to a message handler
// of the same name, whose reply settles the promise it returns.
bool GtkWebView::bind(const std::string& name, BoundFunction function) {
    if (contentManager_ == nullptr || !isScriptName(name)) return false;
    if (const auto bound = bindings_.find(name); bound != bindings_.end()) {
        bound->second->function = std::move(function);
        return true;
    }
    if (!gtk_.webkit_user_content_manager_register_script_message_handler_with_reply(contentManager_,
                                                                                     name.c_str(), nullptr)) {
        return false;
    }
    auto binding = std::make_unique<Binding>(Binding{this, std::move(function)});
    binding->handler = connect(contentManager_, ("script-message-with-reply-received::" + name).c_str(),
                               asCallback(&onScriptMessage), binding.get());
    bindings_.emplace(name, std::move(binding));
    const std::string script = "window." + name + " = function () { return window.webkit.messageHandlers." +
                               name + ".postMessage(Array.prototype.slice.call(arguments)); };";
    addInitScript(script);
    evaluateScript(script);
    return true;
}

bool GtkWebView::navigate(const std::string& address) {
    if (webView_ == nullptr) return false;
    address_ = address;
    gtk_.webkit_web_view_load_uri(webView_, address.c_str());
    return true;
}

bool GtkWebView::evaluateScript(const std::string& script) {
    if (webView_ == nullptr) return false;
    gtk_.webkit_web_view_evaluate_javascript(webView_, script.c_str(), static_cast<gssize>(script.size()),
                                             nullptr, nullptr, nullptr, nullptr, nullptr);
    return true;
}

void GtkWebView::announceReady() {
    try {
        if (options_.ready) options_.ready(*this);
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
    if (window_ != nullptr) gtk_.gtk_widget_destroy(window_);
}

// GTK's window is destroyed: by this object, or as X destroyed its own.
void GtkWebView::onWindowDestroyed(GtkWidget*, gpointer data) noexcept {
    auto& self = *static_cast<GtkWebView*>(data);
    // Before GTK destroys the view, which takes no key any more.
    if (self.webView_ != nullptr) destroyKeyBindingWidget(self.gtk_, self.webView_);
    self.window_ = nullptr;
    self.webView_ = nullptr;
    self.scaleRepaint_.forget();
}

// Inside another program's window no window manager hands us the keyboard:
// a click into the page takes it, so its controls get keys wherever the
// pointer goes, and GTK tells WebKit that the page has the focus. Only a
// click takes it: the editor never takes it back from whoever took it later.
gboolean GtkWebView::onButtonPress(GtkWidget*, GdkEvent* event, gpointer data) noexcept {
    auto& self = *static_cast<GtkWebView*>(data);
    if (self.hostWindow_ == 0 || event->type != GDK_BUTTON_PRESS) return FALSE;
    self.owner_.pressedInto(self, event->button.time);
    return FALSE;
}

gboolean GtkWebView::onScriptMessage(WebKitUserContentManager*, JSCValue* value,
                                     WebKitScriptMessageReply* reply, gpointer data) noexcept {
    auto& binding = *static_cast<Binding*>(data);
    const gtk::GtkRuntime& gtk = binding.view->gtk_;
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
    if (!gtk_.jsc_value_is_array(value)) return arguments;
    JSCValue* length = gtk_.jsc_value_object_get_property(value, "length");
    // Arguments of one page call read at most: what a call frame carries.
    const auto count =
        static_cast<int>(std::min<std::int64_t>(gtk_.jsc_value_to_int32(length), frames::kMaxArguments));
    gtk_.g_object_unref(length);
    for (int index = 0; index < count; ++index) {
        JSCValue* item = gtk_.jsc_value_object_get_property_at_index(value, static_cast<guint>(index));
        if (gtk_.jsc_value_is_string(item)) {
            char* text = gtk_.jsc_value_to_string(item);
            arguments.emplace_back(std::string(text));
            gtk_.g_free(text);
        } else if (gtk_.jsc_value_is_number(item)) {
            arguments.emplace_back(gtk_.jsc_value_to_double(item));
        } else if (gtk_.jsc_value_is_boolean(item)) {
            arguments.emplace_back(gtk_.jsc_value_to_boolean(item) != FALSE);
        } else {
            arguments.emplace_back(std::monostate{});
        }
        gtk_.g_object_unref(item);
    }
    return arguments;
}

JSCValue* GtkWebView::scriptValueOf(const ScriptValue& value, JSCContext* context) const {
    if (const auto* flag = std::get_if<bool>(&value))
        return gtk_.jsc_value_new_boolean(context, *flag ? TRUE : FALSE);
    if (const auto* number = std::get_if<double>(&value)) return gtk_.jsc_value_new_number(context, *number);
    if (const auto* text = std::get_if<std::string>(&value))
        return gtk_.jsc_value_new_string(context, text->c_str());
    return gtk_.jsc_value_new_null(context);
}

} // namespace zelvane::platform

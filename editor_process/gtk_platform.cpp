#include "editor_process/gtk_platform.h"

#include "editor_process/display_scale.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zelvane::platform {

namespace {

using gtk::GtkRuntime;

constexpr char kScheme[] = "zelvane";

// Arguments of one page call read at most; the bridge passes one.
constexpr int kMaxArguments = 64;

// Every X error of the requests made in its scope, ours and GTK's, is
// ignored: untrapped, GDK's handler would end the host's process, and the
// host's window may be gone at any time.
class ErrorTrap {
public:
    explicit ErrorTrap(const GtkRuntime& runtime) : gtk(runtime) {
        gtk.gdk_x11_display_error_trap_push(gtk.display);
    }
    ~ErrorTrap() { gtk.gdk_x11_display_error_trap_pop_ignored(gtk.display); }
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

private:
    const GtkRuntime& gtk;
};

// Whether `child` now lies in `parent`: the host's window may be gone, and
// then X refuses. Waits for the X server's answer.
bool reparented(const GtkRuntime& gtk, ::Window child, ::Window parent) {
    gtk.gdk_x11_display_error_trap_push(gtk.display);
    gtk.XReparentWindow(gtk.xDisplay, child, parent, 0, 0);
    return gtk.gdk_x11_display_error_trap_pop(gtk.display) == 0;
}

// The exit status of an editor whose host window is gone.
constexpr int kNoHostWindow = 3;

// Windows watched above the host's at most: a host's nesting is a handful
// deep, and a tree that loops must not hold the editor.
constexpr std::size_t kMaxAncestry = 64;

template <class Function>
GCallback asCallback(Function* function) {
    return reinterpret_cast<GCallback>(function);
}

::Window xWindowOf(WindowHandle handle) {
    return static_cast<::Window>(reinterpret_cast<std::uintptr_t>(handle));
}

bool isScriptName(const std::string& name) {
    auto nameCharacter = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
               c == '$';
    };
    return !name.empty() && !(name[0] >= '0' && name[0] <= '9') &&
           std::all_of(name.begin(), name.end(), nameCharacter);
}

class GtkPlatform;

// One WebKitWebView in an undecorated GTK window of its own, whose X window
// the platform's window calls place in the host's window. Owns the window
// (and through it the view) and its user content manager; the window may be
// destroyed first by GTK when the host destroys its own window, after which
// the view does nothing. Main thread.
class GtkWebView final : public WebViewKit {
public:
    GtkWebView(GtkPlatform& owner, const GtkRuntime& runtime, WebViewOptions viewOptions);
    ~GtkWebView() override;
    GtkWebView(const GtkWebView&) = delete;
    GtkWebView& operator=(const GtkWebView&) = delete;

    // Makes the window and the view; false when GTK could not make them.
    bool build();
    // The view takes scripts and navigations as soon as it is built: no
    // page needs to load first, so its owner hears at once.
    void announceReady();

    bool addInitScript(const std::string& script) override;
    bool bind(const std::string& name, BoundFunction function) override;
    bool navigate(const std::string& address) override;
    bool evaluateScript(const std::string& script) override;
    WindowHandle windowHandle() const override {
        return reinterpret_cast<WindowHandle>(static_cast<std::uintptr_t>(xWindow));
    }

    ::Window xWindow = 0;
    // The host's window it is placed in; 0 while none.
    ::Window parentWindow = 0;
    // The host's window and every window above it but the root, whose
    // mapping decides whether the view can be seen.
    std::vector<::Window> ancestry;
    // Whether the plug-in shows the view: placed and shown, not taken out.
    bool shown = false;
    // Whether its X window is mapped.
    bool mapped = false;
    // Who had the keyboard before a click into the page took it: given
    // back when the user clicks elsewhere.
    ::Window keyboardBefore = PointerRoot;
    // The size the window was last given, in device pixels; 0 before any.
    int deviceWidth = 0;
    int deviceHeight = 0;
    DisplayScale scale;
    GtkWidget* window = nullptr;
    WebKitWebView* webView = nullptr;
    WebViewOptions options;

private:
    struct Binding {
        GtkWebView* view;
        BoundFunction function;
        gulong handler = 0;
    };

    static gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer) noexcept;
    static gboolean onContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*,
                                  gpointer) noexcept;
    static void onWindowDestroyed(GtkWidget*, gpointer self) noexcept;
    static gboolean onButtonPress(GtkWidget*, GdkEvent*, gpointer self) noexcept;
    static gboolean onScriptMessage(WebKitUserContentManager*, JSCValue* value,
                                    WebKitScriptMessageReply* reply, gpointer binding) noexcept;

    std::vector<ScriptValue> argumentsOf(JSCValue* value) const;
    JSCValue* scriptValueOf(const ScriptValue& value, JSCContext* context) const;
    gulong connect(gpointer instance, const char* signal, GCallback callback, gpointer data);

    GtkPlatform& platform;
    const GtkRuntime& gtk;
    WebKitUserContentManager* contentManager = nullptr;
    std::map<std::string, std::unique_ptr<Binding>> bindings;
};

// WebKitGTK views in GTK windows reparented into the host's X11 windows,
// which they follow in size. GTK and WebKitGTK are loaded and started at the
// first view; when they cannot be, no view is made. GTK runs in the
// process's main loop. Main thread; lives until the process ends.
class GtkPlatform final : public Platform {
public:
    std::string_view origin() const override { return kZelvaneSchemeOrigin; }
    bool embedsWindowsOf(std::string_view api) const override { return api == "x11" && !startFailed; }

    const GtkRuntime* startedRuntime() const { return runtime; }

    std::unique_ptr<WebViewKit> createWebView(WebViewOptions options) override {
        const GtkRuntime* gtk = start();
        if (gtk == nullptr) return nullptr;
        auto view = std::make_unique<GtkWebView>(*this, *gtk, std::move(options));
        if (!view->build()) return nullptr;
        view->announceReady();
        return view;
    }

    // A null parent takes the window out: unmapped and back on the root, or
    // it would show up as a window of its own. The host's window tells us of
    // its size changes, which the view follows, and it and the windows above
    // it of their mapping.
    void setParent(WindowHandle child, WindowHandle parent) override {
        GtkWebView* view = viewOf(child);
        if (view == nullptr) return;
        ErrorTrap trap(*runtime);
        Display* display = runtime->xDisplay;
        unwatch(*view);
        view->parentWindow = xWindowOf(parent);
        if (parent != nullptr) {
            runtime->XSelectInput(display, view->parentWindow, StructureNotifyMask);
            // Mapped outside the host's window, the page would show up as a
            // window of its own: without a place to draw, the editor ends, and
            // the plug-in hears of it as an editor closed.
            if (!reparented(*runtime, view->xWindow, view->parentWindow)) _exit(kNoHostWindow);
            watchAncestry(*view);
            followViewability(*view);
        } else {
            view->shown = false;
            followViewability(*view);
            runtime->XReparentWindow(display, view->xWindow, DefaultRootWindow(display), 0, 0);
        }
        runtime->XFlush(display);
    }

    void showWindow(WindowHandle handle) override {
        GtkWebView* view = viewOf(handle);
        if (view == nullptr) return;
        ErrorTrap trap(*runtime);
        view->shown = true;
        followViewability(*view);
    }

    // X draws a window's children by itself.
    void updateWindow(WindowHandle) override {}

    void moveWindow(WindowHandle handle, int x, int y, int width, int height, bool) override {
        GtkWebView* view = viewOf(handle);
        if (view == nullptr) return;
        // X refuses windows of no size.
        width = std::max(width, 1);
        height = std::max(height, 1);
        view->deviceWidth = width;
        view->deviceHeight = height;
        ErrorTrap trap(*runtime);
        runtime->gtk_widget_set_size_request(view->window, view->scale.logical(width),
                                             view->scale.logical(height));
        runtime->XMoveResizeWindow(runtime->xDisplay, view->xWindow, x, y, static_cast<unsigned>(width),
                                   static_cast<unsigned>(height));
        runtime->XFlush(runtime->xDisplay);
    }

    // A click into the page gives its window the keyboard, at the click's
    // time, so that a window manager or host that gives it to another
    // window later keeps it. It remembers who had the keyboard before: when
    // that was an editor's window, in this process or another, whom that
    // editor would give it back to, which each editor's window carries.
    void takeKeyboard(GtkWebView& view, Time time) {
        ErrorTrap trap(*runtime);
        Display* display = runtime->xDisplay;
        ::Window focus = None;
        int revertTo = RevertToNone;
        runtime->XGetInputFocus(display, &focus, &revertTo);
        view.keyboardBefore = focus;
        if (focus != None && focus != PointerRoot) {
            Atom type = None;
            int format = 0;
            unsigned long count = 0;
            unsigned long after = 0;
            unsigned char* data = nullptr;
            if (runtime->XGetWindowProperty(display, focus, keyboardBeforeAtom, 0, 1, False, XA_WINDOW, &type,
                                            &format, &count, &after, &data) == Success &&
                type == XA_WINDOW && format == 32 && count == 1 && data != nullptr)
                view.keyboardBefore = static_cast<::Window>(*reinterpret_cast<const unsigned long*>(data));
            if (data != nullptr) runtime->XFree(data);
        }
        const unsigned long before = view.keyboardBefore;
        runtime->XChangeProperty(display, view.xWindow, keyboardBeforeAtom, XA_WINDOW, 32, PropModeReplace,
                                 reinterpret_cast<const unsigned char*>(&before), 1);
        runtime->XSetInputFocus(display, view.xWindow, RevertToParent, time);
        runtime->XFlush(display);
    }

    // GTK scales the window's logical size with the display: it keeps
    // filling the host's window, and the plug-in hears the new scale.
    void followScale(GtkWebView& view, int scale) {
        if (view.deviceWidth > 0)
            moveWindow(view.windowHandle(), 0, 0, view.deviceWidth, view.deviceHeight, true);
        if (view.options.scaleChanged) view.options.scaleChanged(scale);
    }

    void add(GtkWebView& view) { views.push_back(&view); }
    void remove(GtkWebView& view) {
        if (runtime != nullptr) {
            ErrorTrap trap(*runtime);
            unwatch(view);
        }
        std::erase(views, &view);
    }

private:
    const GtkRuntime* start() {
        if (runtime == nullptr && !startFailed) {
            runtime = gtk::startGtkRuntime(kScheme, &GtkPlatform::onSchemeRequest, this);
            startFailed = runtime == nullptr;
            if (runtime != nullptr) {
                runtime->gdk_window_add_filter(nullptr, &GtkPlatform::onXEvent, this);
                keyboardBeforeAtom =
                    runtime->XInternAtom(runtime->xDisplay, "_ZELVANE_KEYBOARD_BEFORE", False);
                watchPresses();
            }
        }
        return runtime;
    }

    // Every button press on the display reaches us as a raw event, wherever
    // it lands: X gives a window's presses to one client only, and those of
    // the host's windows go to the host.
    void watchPresses() {
        int event = 0;
        int error = 0;
        if (!runtime->XQueryExtension(runtime->xDisplay, "XInputExtension", &inputOpcode, &event, &error))
            return;
        unsigned char bits[XIMaskLen(XI_RawButtonPress)] = {};
        XISetMask(bits, XI_RawButtonPress);
        XIEventMask mask{.deviceid = XIAllMasterDevices, .mask_len = sizeof bits, .mask = bits};
        ErrorTrap trap(*runtime);
        runtime->XISelectEvents(runtime->xDisplay, DefaultRootWindow(runtime->xDisplay), &mask, 1);
    }

    // The live view whose window is `window`.
    GtkWebView* viewWithWindow(::Window window) const {
        const auto found = std::find_if(views.begin(), views.end(), [window](const GtkWebView* view) {
            return view->window != nullptr && window != None && view->xWindow == window;
        });
        return found != views.end() ? *found : nullptr;
    }

    // Whether the pointer is over one of this process's windows: a view, or
    // a popup of a page.
    bool pointerOverOurWindow() const {
        Display* display = runtime->xDisplay;
        ::Window window = DefaultRootWindow(display);
        for (std::size_t depth = 0; depth < kMaxAncestry; ++depth) {
            ::Window root = 0;
            ::Window child = 0;
            int rootX = 0, rootY = 0, x = 0, y = 0;
            unsigned int buttons = 0;
            if (!runtime->XQueryPointer(display, window, &root, &child, &rootX, &rootY, &x, &y, &buttons) ||
                child == None)
                return false;
            if (runtime->gdk_x11_window_lookup_for_display(runtime->display, child) != nullptr) return true;
            window = child;
        }
        return false;
    }

    // A click outside the view that has the keyboard gives the keyboard
    // back to whom it took it from: a window manager need not, when the
    // click lands in the host's already active window, nor does a host on
    // a display without one. A moment before the click, so that whatever
    // the window manager or the host gives the keyboard to for that click
    // wins, whichever of us comes first. Wheel turns move no keyboard.
    void onPressAnywhere(const XIRawEvent& press) {
        constexpr int kFirstWheelButton = 4;
        constexpr int kLastWheelButton = 7;
        if (press.detail >= kFirstWheelButton && press.detail <= kLastWheelButton) return;
        ErrorTrap trap(*runtime);
        Display* display = runtime->xDisplay;
        ::Window focus = None;
        int revertTo = RevertToNone;
        runtime->XGetInputFocus(display, &focus, &revertTo);
        GtkWebView* holder = viewWithWindow(focus);
        if (holder == nullptr || pointerOverOurWindow()) return;
        const Time before = press.time - 1;
        runtime->gdk_x11_display_error_trap_push(runtime->display);
        runtime->XSetInputFocus(display, holder->keyboardBefore, RevertToPointerRoot, before);
        // The window that had it is gone: the pointer's window gets the keys.
        if (runtime->gdk_x11_display_error_trap_pop(runtime->display) != 0)
            runtime->XSetInputFocus(display, PointerRoot, RevertToPointerRoot, before);
        runtime->XFlush(display);
    }

    // A live view whose window is still there.
    GtkWebView* viewOf(WindowHandle handle) const {
        const auto found = std::find_if(views.begin(), views.end(), [handle](const GtkWebView* view) {
            return view->window != nullptr && view->windowHandle() == handle;
        });
        return found != views.end() ? *found : nullptr;
    }

    // Selects the mapping and placing of every window from the view's host
    // window up to the root's child. Selected first and read after, so a
    // change between the two is never missed.
    void watchAncestry(GtkWebView& view) {
        Display* display = runtime->xDisplay;
        view.ancestry.clear();
        ::Window window = view.parentWindow;
        while (window != 0 && window != DefaultRootWindow(display) && view.ancestry.size() < kMaxAncestry) {
            runtime->XSelectInput(display, window, StructureNotifyMask);
            view.ancestry.push_back(window);
            ::Window root = 0;
            ::Window parent = 0;
            ::Window* children = nullptr;
            unsigned int count = 0;
            if (runtime->XQueryTree(display, window, &root, &parent, &children, &count) == 0) break;
            if (children != nullptr) runtime->XFree(children);
            window = parent;
        }
    }

    // Gives back the selections of the windows only this view watched.
    void unwatch(GtkWebView& view) {
        for (const ::Window window : view.ancestry) {
            const bool shared = std::any_of(views.begin(), views.end(), [&](const GtkWebView* other) {
                return other != &view && std::find(other->ancestry.begin(), other->ancestry.end(), window) !=
                                             other->ancestry.end();
            });
            if (!shared) runtime->XSelectInput(runtime->xDisplay, window, NoEventMask);
        }
        view.ancestry.clear();
    }

    // A view the user cannot see, because the plug-in hid it, or the host
    // unmapped its window or a window above it (a closed or minimised editor
    // window) without telling the plug-in, is hidden through GTK: the web
    // view's widget is unmapped, and WebKit takes the page for hidden, which
    // stops its drawing and so its requests for meters. A window unmapped
    // behind GDK's back would not do: GDK reads that as iconified, which
    // WebKit follows, only where no window manager says it marks hidden
    // windows itself. It is shown again when the host's window can be seen.
    void followViewability(GtkWebView& view) {
        bool visible = view.shown;
        if (visible && view.parentWindow != 0) {
            XWindowAttributes attributes{};
            visible = runtime->XGetWindowAttributes(runtime->xDisplay, view.parentWindow, &attributes) != 0 &&
                      attributes.map_state == IsViewable;
        }
        if (visible == view.mapped) return;
        view.mapped = visible;
        if (visible) {
            runtime->gtk_widget_show_all(view.window);
        } else {
            runtime->gtk_widget_hide(view.window);
        }
        runtime->XFlush(runtime->xDisplay);
    }

    // The views whose host window lies in or under `window`.
    template <class Action>
    void forViewsUnder(::Window window, Action action) {
        for (GtkWebView* view : views) {
            if (view->window != nullptr &&
                std::find(view->ancestry.begin(), view->ancestry.end(), window) != view->ancestry.end())
                action(*view);
        }
    }

    // The host resized its window without telling the plug-in: the view
    // takes the new size. The host's window or one above it was mapped,
    // unmapped or moved elsewhere: the view follows whether it can be seen.
    // Every X event passes here first; all go on to GDK.
    static GdkFilterReturn onXEvent(GdkXEvent* native, GdkEvent*, gpointer data) noexcept {
        auto& self = *static_cast<GtkPlatform*>(data);
        const auto* event = static_cast<const XEvent*>(native);
        switch (event->type) {
        case ConfigureNotify: {
            const XConfigureEvent& configure = event->xconfigure;
            for (GtkWebView* view : self.views) {
                if (view->window != nullptr && view->parentWindow == configure.window)
                    self.moveWindow(view->windowHandle(), 0, 0, configure.width, configure.height, true);
            }
            break;
        }
        case MapNotify:
        case UnmapNotify: {
            ErrorTrap trap(*self.runtime);
            self.forViewsUnder(event->xany.window,
                               [&self](GtkWebView& view) { self.followViewability(view); });
            break;
        }
        case ReparentNotify: {
            ErrorTrap trap(*self.runtime);
            self.forViewsUnder(event->xany.window, [&self](GtkWebView& view) {
                self.unwatch(view);
                self.watchAncestry(view);
                self.followViewability(view);
            });
            break;
        }
        case GenericEvent: {
            // GDK has fetched the event's data for every filter.
            const XGenericEventCookie& cookie = event->xcookie;
            if (cookie.extension == self.inputOpcode && cookie.evtype == XI_RawButtonPress &&
                cookie.data != nullptr)
                self.onPressAnywhere(*static_cast<const XIRawEvent*>(cookie.data));
            break;
        }
        default:
            break;
        }
        return GDK_FILTER_CONTINUE;
    }

    // Every request under the scheme, from any view: served by the fetch
    // callback of the view that asked, or answered "not found", never left
    // open.
    static void onSchemeRequest(WebKitURISchemeRequest* request, gpointer data) noexcept {
        auto& self = *static_cast<GtkPlatform*>(data);
        const GtkRuntime& gtk = *self.runtime;
        const WebKitWebView* source = gtk.webkit_uri_scheme_request_get_web_view(request);
        const auto found =
            std::find_if(self.views.begin(), self.views.end(), [source](const GtkWebView* view) {
                return view->webView != nullptr && view->webView == source;
            });
        std::optional<WebResource> resource;
        if (found != self.views.end() && (*found)->options.fetch) {
            try {
                const char* path = gtk.webkit_uri_scheme_request_get_path(request);
                resource = (*found)->options.fetch(path != nullptr ? path : "/");
            } catch (...) {
                resource.reset();
            }
        }
        if (!resource) {
            GError* error =
                gtk.g_error_new_literal(gtk.webkit_network_error_quark(),
                                        WEBKIT_NETWORK_ERROR_FILE_DOES_NOT_EXIST, "No such resource");
            gtk.webkit_uri_scheme_request_finish_error(request, error);
            gtk.g_error_free(error);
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

    const GtkRuntime* runtime = nullptr;
    bool startFailed = false;
    // The X Input extension's major opcode; -1 without it.
    int inputOpcode = -1;
    // The property of an editor's window that names who had the keyboard
    // before its page took it.
    Atom keyboardBeforeAtom = None;
    std::vector<GtkWebView*> views;
};

GtkWebView::GtkWebView(GtkPlatform& owner, const GtkRuntime& runtime, WebViewOptions viewOptions)
    : scale(runtime), options(std::move(viewOptions)), platform(owner), gtk(runtime) {
    platform.add(*this);
}

GtkWebView::~GtkWebView() {
    // Requests while the view goes reach nothing.
    platform.remove(*this);
    ErrorTrap trap(gtk);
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
    ErrorTrap trap(gtk);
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
    xWindow = gtk.gdk_x11_window_get_xid(gdkWindow);
    if (xWindow == 0) return false;
    scale.follow(window, [this](int factor) { platform.followScale(*this, factor); });
    return true;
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

// GTK destroys the window itself when the host destroyed its own first.
void GtkWebView::onWindowDestroyed(GtkWidget*, gpointer data) noexcept {
    auto& self = *static_cast<GtkWebView*>(data);
    self.window = nullptr;
    self.webView = nullptr;
}

// Inside another program's window no window manager hands us the keyboard:
// a click into the page takes it, so its controls get keys wherever the
// pointer goes, and GTK tells WebKit that the page has the focus. Only a
// click takes it: the editor never takes it back from whoever took it later.
gboolean GtkWebView::onButtonPress(GtkWidget*, GdkEvent* event, gpointer data) noexcept {
    auto& self = *static_cast<GtkWebView*>(data);
    if (self.parentWindow == 0 || event->type != GDK_BUTTON_PRESS) return FALSE;
    self.platform.takeKeyboard(self, event->button.time);
    return FALSE;
}

gboolean GtkWebView::onScriptMessage(WebKitUserContentManager*, JSCValue* value,
                                     WebKitScriptMessageReply* reply, gpointer data) noexcept {
    auto& binding = *static_cast<Binding*>(data);
    const GtkRuntime& gtk = binding.view->gtk;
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
    const int count = std::min(gtk.jsc_value_to_int32(length), kMaxArguments);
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

GtkPlatform& theGtkPlatform() {
    static GtkPlatform platform;
    return platform;
}

} // namespace

Platform& gtkPlatform() { return theGtkPlatform(); }

const gtk::GtkRuntime* startedGtkRuntime() { return theGtkPlatform().startedRuntime(); }

} // namespace zelvane::platform

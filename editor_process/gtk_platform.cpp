#include "editor_process/gtk_platform.h"

#include "editor_process/gtk_web_view.h"
#include "editor_process/host_window_watch.h"
#include "editor_process/keyboard_focus.h"
#include "editor_process/page_visibility.h"
#include "editor_process/turn_trap.h"
#include "editor_process/x_windows.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zelvane::platform {

namespace {

using gtk::GtkRuntime;

constexpr char kScheme[] = "zelvane";

// The exit status of an editor whose host window is gone.
constexpr int kNoHostWindow = 3;

::Window xWindowOf(WindowHandle handle) {
    return static_cast<::Window>(reinterpret_cast<std::uintptr_t>(handle));
}

// WebKitGTK views in GTK windows reparented into the host's X11 windows,
// which they follow in size and in whether they can be seen, taking the
// keyboard on a click. GTK and WebKitGTK are loaded and started at the
// first view; when they cannot be, no view is made. GTK runs in the
// process's main loop. Owns the parts that keep each view in step with the
// host's windows, made once GTK started. Main thread; lives until the
// process ends.
class GtkPlatform final : public Platform, public GtkWebViewOwner {
public:
    std::string_view origin() const override { return kZelvaneSchemeOrigin; }
    bool embedsWindowsOf(std::string_view api) const override { return api == "x11" && !startFailed; }

    const GtkRuntime* startedRuntime() const { return runtime; }

    void beforeMainLoopTurn() {
        if (!turnTrap) return;
        turnTrap->beforeTurn(std::any_of(views.begin(), views.end(),
                                         [](const GtkWebView* view) { return view->mayLieInHostWindow(); }));
    }

    std::unique_ptr<WebViewKit> createWebView(WebViewOptions options) override {
        const GtkRuntime* gtk = start();
        if (gtk == nullptr) return nullptr;
        auto view = std::make_unique<GtkWebView>(*this, *gtk, std::move(options));
        if (!view->build()) return nullptr;
        views.push_back(view.get());
        view->announceReady();
        return view;
    }

    // A null parent takes the window out: unmapped and back on the root, or
    // it would show up as a window of its own. The host's window tells us of
    // its size changes, which the view follows, and it and the windows above
    // it of their mapping and their window manager's state. A view whose
    // window X destroyed with the host's is made anew for a new parent, its
    // page opened there as at first.
    void setParent(WindowHandle child, WindowHandle parent) override {
        GtkWebView* view = anyViewOf(child);
        if (view == nullptr) return;
        watch->unwatch(*view);
        if (parent != nullptr) {
            if (!view->alive()) rebuild(*view);
            watch->watch(*view, xWindowOf(parent));
            // X may destroy the host's window before any request of this turn.
            turnTrap->coverFromNow();
            if (!view->placeIn(xWindowOf(parent))) placeAnew(*view, xWindowOf(parent));
            followVisibility(*view);
        } else {
            visibility->setShownByPlugin(*view, false);
            if (!view->alive()) return;
            followVisibility(*view);
            view->takeOut();
        }
        runtime->XFlush(runtime->xDisplay);
    }

    void showWindow(WindowHandle handle) override {
        GtkWebView* view = viewOf(handle);
        if (view == nullptr) return;
        visibility->setShownByPlugin(*view, true);
        followVisibility(*view);
    }

    // X draws a window's children by itself.
    void updateWindow(WindowHandle) override {}

    // A view whose window went keeps the place for the window made anew.
    void moveWindow(WindowHandle handle, int x, int y, int width, int height, bool) override {
        if (GtkWebView* view = anyViewOf(handle)) view->place(x, y, width, height);
    }

private:
    void viewGoing(GtkWebView& view) override {
        watch->unwatch(view);
        visibility->forget(view);
        keyboard->forget(view);
        std::erase(views, &view);
    }

    void pressedInto(GtkWebView& view, Time time) override { keyboard->take(view, time); }

    // What was noted of the old window goes with it; the new one is hidden
    // until the plug-in shows it. Where GTK cannot make it, the editor ends
    // as without a host's window.
    void rebuild(GtkWebView& view) {
        visibility->forget(view);
        keyboard->forget(view);
        if (!view.rebuild()) _exit(kNoHostWindow);
    }

    // The view could not be placed in `parent`. A host that destroyed the
    // old window and gave this one in the same moment took the view's own
    // window with the old one before GDK read of it: the view is made anew
    // there. Mapped outside the host's window, the page would show up as a
    // window of its own: without a place to draw (the new parent is gone
    // too), the editor ends, and the plug-in hears of it as an editor closed.
    void placeAnew(GtkWebView& view, ::Window parent) {
        if (windowExists(*runtime, view.xWindow()) || !windowExists(*runtime, parent)) _exit(kNoHostWindow);
        view.windowGone();
        rebuild(view);
        if (!view.placeIn(parent)) _exit(kNoHostWindow);
    }

    // Shows or hides the view's page as whether it can be seen now says.
    void followVisibility(GtkWebView& view) { visibility->follow(view, watch->ancestry(view)); }

    const GtkRuntime* start() {
        if (runtime == nullptr && !startFailed) {
            runtime = gtk::startGtkRuntime(kScheme, &GtkPlatform::onSchemeRequest, this);
            startFailed = runtime == nullptr;
            if (runtime != nullptr) {
                watch.emplace(*runtime, views);
                visibility.emplace(*runtime);
                keyboard.emplace(*runtime, views);
                turnTrap.emplace(*runtime);
                runtime->gdk_window_add_filter(nullptr, &GtkPlatform::onXEvent, this);
            }
        }
        return runtime;
    }

    // A live view whose window is still there.
    GtkWebView* viewOf(WindowHandle handle) const {
        GtkWebView* view = anyViewOf(handle);
        return view != nullptr && view->alive() ? view : nullptr;
    }

    // The view with that window, even one X destroyed.
    GtkWebView* anyViewOf(WindowHandle handle) const {
        const auto found = std::find_if(views.begin(), views.end(), [handle](const GtkWebView* view) {
            return view->windowHandle() == handle;
        });
        return found != views.end() ? *found : nullptr;
    }

    // The host resized its window without telling the plug-in: the view
    // takes the new size. The host's window or one above it was mapped,
    // unmapped, moved elsewhere or rolled up: the view follows whether it
    // can be seen. X destroyed a view's window with the host's: GTK's goes
    // too. Every X event passes here first; all go on to GDK.
    static GdkFilterReturn onXEvent(GdkXEvent* native, GdkEvent*, gpointer data) noexcept {
        auto& self = *static_cast<GtkPlatform*>(data);
        const auto* event = static_cast<const XEvent*>(native);
        switch (event->type) {
        case ConfigureNotify: {
            const XConfigureEvent& configure = event->xconfigure;
            for (GtkWebView* view : self.views) {
                if (view->hostWindow() == configure.window)
                    view->place(0, 0, configure.width, configure.height);
            }
            break;
        }
        case MapNotify:
        case UnmapNotify:
            self.watch->forViewsUnder(event->xany.window,
                                      [&self](GtkWebView& view) { self.followVisibility(view); });
            break;
        case PropertyNotify: {
            const XPropertyEvent& property = event->xproperty;
            if (!self.visibility->followsProperty(property.atom)) break;
            self.watch->forViewsUnder(property.window,
                                      [&self](GtkWebView& view) { self.followVisibility(view); });
            break;
        }
        case ReparentNotify: {
            // A view's window hears of its own new parent.
            const XReparentEvent& reparent = event->xreparent;
            for (GtkWebView* view : self.views) {
                if (reparent.event == reparent.window && view->xWindow() == reparent.window)
                    view->reparented(reparent.parent, reparent.serial);
            }
            self.watch->forViewsUnder(event->xany.window, [&self](GtkWebView& view) {
                self.watch->unwatch(view);
                self.watch->watch(view, view.hostWindow());
                self.followVisibility(view);
            });
            break;
        }
        case DestroyNotify: {
            // Each window hears of its own end; a parent's copy of it is left.
            const XDestroyWindowEvent& destroyed = event->xdestroywindow;
            if (destroyed.event != destroyed.window) break;
            for (GtkWebView* view : self.views) {
                if (view->alive() && view->xWindow() == destroyed.window) view->windowGone();
            }
            break;
        }
        case GenericEvent:
            // GDK has fetched the event's data for every filter.
            self.keyboard->onGenericEvent(event->xcookie);
            break;
        default:
            break;
        }
        return GDK_FILTER_CONTINUE;
    }

    // Every request under the scheme, from any view: served by the view
    // that asked, or answered "not found", never left open.
    static void onSchemeRequest(WebKitURISchemeRequest* request, gpointer data) noexcept {
        auto& self = *static_cast<GtkPlatform*>(data);
        const WebKitWebView* source = self.runtime->webkit_uri_scheme_request_get_web_view(request);
        const auto found =
            std::find_if(self.views.begin(), self.views.end(),
                         [source](const GtkWebView* view) { return view->hasWebView(source); });
        if (found != self.views.end()) {
            (*found)->serve(request);
        } else {
            refuseRequest(*self.runtime, request);
        }
    }

    const GtkRuntime* runtime = nullptr;
    bool startFailed = false;
    std::vector<GtkWebView*> views;
    std::optional<HostWindowWatch> watch;
    std::optional<PageVisibility> visibility;
    std::optional<KeyboardFocus> keyboard;
    std::optional<TurnTrap> turnTrap;
};

GtkPlatform& theGtkPlatform() {
    static GtkPlatform platform;
    return platform;
}

} // namespace

Platform& gtkPlatform() { return theGtkPlatform(); }

const gtk::GtkRuntime* startedGtkRuntime() { return theGtkPlatform().startedRuntime(); }

void beforeMainLoopTurn() { theGtkPlatform().beforeMainLoopTurn(); }

} // namespace zelvane::platform

#pragma once

#include "editor/platform/web_view_kit.h"
#include "editor_process/display_scale.h"
#include "editor_process/gtk_runtime.h"
#include "editor_process/scale_repaint.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zelvane::platform {

class GtkWebView;

// What a view tells the platform that made it. Main thread.
class GtkWebViewOwner {
public:
    // The view is going: nothing may reach it any more.
    virtual void viewGoing(GtkWebView& view) = 0;
    // A button went down in the page, at the X server's `time`.
    virtual void pressedInto(GtkWebView& view, Time time) = 0;

protected:
    ~GtkWebViewOwner() = default;
};

// One WebKitWebView in an undecorated GTK window of its own, whose X window
// the platform's window calls place in the host's window. Owns the window
// (and through it the view), its place and the host's window it lies in, and
// its user content manager; X destroys the window's own with the host's
// window, after which the view does nothing until it is made anew.
// Whether its page is shown is PageVisibility's, the ancestry of its host's
// window HostWindowWatch's, who had the keyboard before it KeyboardFocus's.
// Main thread.
class GtkWebView final : public WebViewKit {
public:
    GtkWebView(GtkWebViewOwner& owner, const gtk::GtkRuntime& runtime, WebViewOptions viewOptions);
    ~GtkWebView() override;
    GtkWebView(const GtkWebView&) = delete;
    GtkWebView& operator=(const GtkWebView&) = delete;

    // Makes the window and the view; false when GTK could not make them.
    bool build();
    // Makes them anew after X destroyed its window with the host's, at the
    // size last placed, and opens the page it last navigated to there, as
    // a first open does; its scripts and bindings carry over. False when
    // GTK could not make them.
    bool rebuild();
    // The view takes scripts and navigations as soon as it is built: no
    // page needs to load first, so its owner hears at once.
    void announceReady();
    // Places the window at (x, y) in its parent at the given size, in
    // device pixels: the one place its size is set, in GTK (in logical
    // pixels, at the display's scale) and in X.
    void place(int x, int y, int width, int height);
    // Answers a request of its page under the scheme with what its fetch
    // callback gives, or "not found".
    void serve(WebKitURISchemeRequest* request) const;

    bool addInitScript(const std::string& script) override;
    bool bind(const std::string& name, BoundFunction function) override;
    bool navigate(const std::string& address) override;
    bool evaluateScript(const std::string& script) override;
    WindowHandle windowHandle() const override {
        return reinterpret_cast<WindowHandle>(static_cast<std::uintptr_t>(xWindow_));
    }

    // Its X window; 0 before it is built.
    ::Window xWindow() const { return xWindow_; }
    // Whether its window is still there: it goes when X destroyed it with
    // the host's window.
    bool alive() const { return window_ != nullptr; }
    // Whether `page` is its web view.
    bool hasWebView(const WebKitWebView* page) const { return webView_ != nullptr && webView_ == page; }

    // The host's window it is placed in; 0 while none.
    ::Window hostWindow() const { return hostWindow_; }
    // Places the window in the host's window `parent` and notes it as its
    // host's; false when X refused (the host's window is gone). Waits for
    // the X server's answer.
    bool placeIn(::Window parent);
    // Takes the window out of the host's: back on the root, no host's any more.
    void takeOut();
    // Whether X may still hold its window inside a host's, and so destroy it
    // with the host's at any moment: from its placing until X reported it
    // back on the root, or X destroyed it.
    bool mayLieInHostWindow() const { return alive() && mayLieInHostWindow_; }
    // X reported its window's new `parent`, in an event of request `serial`.
    void reparented(::Window parent, unsigned long serial);
    // Shows the page through GTK, or hides it: WebKit follows whether its
    // widget is mapped.
    void showPage(bool visible);
    // X destroyed its window with the host's: GTK's goes too, before GDK
    // reads of that end, which it would take for a window "unexpectedly
    // destroyed" and warn of on the host's standard error.
    void windowGone();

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

    // Makes the window and the view in the content manager there is.
    bool buildWindow();
    // Sizes the window as last placed, at the display's current scale.
    void fit();
    // GTK's scale for the window changed: the window keeps filling the
    // host's, the plug-in hears the new scale, and the whole page is painted
    // once the host has sized its window for it.
    void followScale(int scale);

    std::vector<ScriptValue> argumentsOf(JSCValue* value) const;
    JSCValue* scriptValueOf(const ScriptValue& value, JSCContext* context) const;
    gulong connect(gpointer instance, const char* signal, GCallback callback, gpointer data);

    GtkWebViewOwner& owner_;
    const gtk::GtkRuntime& gtk_;
    ::Window xWindow_ = 0;
    ::Window hostWindow_ = 0;
    bool mayLieInHostWindow_ = false;
    // The request that last took the window out; X reports it on the root
    // for good only in an event of this request or a later one.
    unsigned long takenOutAt_ = 0;
    GtkWidget* window_ = nullptr;
    WebKitWebView* webView_ = nullptr;
    WebViewOptions options_;
    DisplayScale displayScale_;
    ScaleRepaint scaleRepaint_;
    // Where and how large the window was last placed, in device pixels;
    // none before the first place.
    std::optional<std::array<int, 4>> placed_;
    WebKitUserContentManager* contentManager_ = nullptr;
    // The page's address last navigated to; empty before any.
    std::string address_;
    std::map<std::string, std::unique_ptr<Binding>> bindings_;
};

// Answers a request under the scheme from a page no view serves: "not found".
void refuseRequest(const gtk::GtkRuntime& gtk, WebKitURISchemeRequest* request);

} // namespace zelvane::platform

#pragma once

#include "editor_process/gtk_runtime.h"
#include "editor_process/gtk_web_view.h"

#include <map>
#include <vector>

namespace zelvane::platform {

// A view the user cannot see is hidden through GTK: the web view's widget
// is unmapped, and WebKit takes the page for hidden, which stops its
// drawing and so its requests for meters. The user cannot see it when the
// plug-in hid it, when the host unmapped its window or a window above it (a
// closed or minimised editor window) without telling the plug-in, or when
// the window manager rolled up the top-level window it lies in, which
// leaves every window mapped and says so only in the top-level's
// _NET_WM_STATE. A window unmapped behind GDK's back would not do: GDK
// reads that as iconified, which WebKit follows, only where no window
// manager says it marks hidden windows itself. It is shown again when the
// host's window can be seen. Owns, for each view, whether the plug-in shows
// it and whether its page is shown. Main thread.
class PageVisibility {
public:
    explicit PageVisibility(const gtk::GtkRuntime& runtime);

    // The plug-in shows the view (placed and shown), or takes it out.
    void setShownByPlugin(const GtkWebView& view, bool shown) { showing[&view].byPlugin = shown; }
    // Shows or hides the view's page as whether it can be seen now says,
    // given the view's host window and every window above it but the root.
    void follow(GtkWebView& view, const std::vector<::Window>& ancestry);
    // The view is going.
    void forget(const GtkWebView& view) { showing.erase(&view); }
    // Whether a change of the property `name` on a window above a view may
    // change whether the view can be seen.
    bool followsProperty(Atom name) const { return name == windowManagerState; }

private:
    struct Showing {
        // Whether the plug-in shows the view: placed and shown, not taken out.
        bool byPlugin = false;
        // Whether the view's page is shown, its widget mapped through GTK.
        bool page = false;
    };

    bool seen(const GtkWebView& view, bool shownByPlugin, const std::vector<::Window>& ancestry) const;
    bool isRolledUp(::Window window) const;

    const gtk::GtkRuntime& gtk;
    std::map<const GtkWebView*, Showing> showing;
    Atom windowManagerState = None;
    Atom shaded = None;
};

} // namespace zelvane::platform

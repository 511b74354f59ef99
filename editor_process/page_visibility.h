#pragma once

#include "editor_process/gtk_runtime.h"
#include "editor_process/gtk_web_view.h"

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
// host's window can be seen. Main thread.
class PageVisibility {
public:
    explicit PageVisibility(const gtk::GtkRuntime& runtime);

    // Shows or hides the view as whether it can be seen now says.
    void follow(GtkWebView& view) const;
    // Whether a change of the property `name` on a window above a view may
    // change whether the view can be seen.
    bool followsProperty(Atom name) const { return name == windowManagerState; }

private:
    bool seen(const GtkWebView& view) const;
    bool isRolledUp(::Window window) const;

    const gtk::GtkRuntime& gtk;
    Atom windowManagerState = None;
    Atom shaded = None;
};

} // namespace zelvane::platform

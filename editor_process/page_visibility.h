#pragma once

#include "editor_process/gtk_runtime.h"
#include "editor_process/gtk_web_view.h"

namespace zelvane::platform {

// A view the user cannot see, because the plug-in hid it, or the host
// unmapped its window or a window above it (a closed or minimised editor
// window) without telling the plug-in, is hidden through GTK: the web
// view's widget is unmapped, and WebKit takes the page for hidden, which
// stops its drawing and so its requests for meters. A window unmapped
// behind GDK's back would not do: GDK reads that as iconified, which
// WebKit follows, only where no window manager says it marks hidden
// windows itself. It is shown again when the host's window can be seen.
// Main thread.
class PageVisibility {
public:
    explicit PageVisibility(const gtk::GtkRuntime& runtime) : gtk(runtime) {}

    // Shows or hides the view as whether it can be seen now says.
    void follow(GtkWebView& view) const;

private:
    const gtk::GtkRuntime& gtk;
};

} // namespace zelvane::platform

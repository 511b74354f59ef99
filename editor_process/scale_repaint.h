#pragma once

#include "editor_process/gtk_runtime.h"

namespace zelvane::platform {

// Has WebKit paint a view's whole page once after a change of the display's
// scale has settled. WebKit takes the new scale and size into a new backing
// store, but the frames that follow may carry the damage of the page's
// canvases alone (the plug-in sends the page its whole state on a scale
// change), and what lies outside it stays black until the page is hidden
// and shown. Settled means no new scale or place for a short while: the host
// resizes its window some time after the scale changes. Owns the repaint
// that is due. Main thread.
class ScaleRepaint {
public:
    explicit ScaleRepaint(const gtk::GtkRuntime& runtime) : gtk(runtime) {}
    ~ScaleRepaint() { forget(); }
    ScaleRepaint(const ScaleRepaint&) = delete;
    ScaleRepaint& operator=(const ScaleRepaint&) = delete;

    // The scale of `view` changed: its whole page is painted once it settles.
    void scaleChanged(WebKitWebView* view);
    // The view was placed again: a due repaint waits for it to settle.
    void placed();
    // The view is going: nothing is painted any more.
    void forget();

private:
    static gboolean onSettled(gpointer self) noexcept;
    void wait();
    void paintWhole();

    const gtk::GtkRuntime& gtk;
    // The view whose page is due, null while none is.
    WebKitWebView* due = nullptr;
    guint timer = 0;
};

} // namespace zelvane::platform

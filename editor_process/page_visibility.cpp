#include "editor_process/page_visibility.h"

namespace zelvane::platform {

void PageVisibility::follow(GtkWebView& view) const {
    bool visible = view.shown;
    if (visible && view.parentWindow != 0) {
        XWindowAttributes attributes{};
        visible = gtk.XGetWindowAttributes(gtk.xDisplay, view.parentWindow, &attributes) != 0 &&
                  attributes.map_state == IsViewable;
    }
    if (visible == view.mapped) return;
    view.mapped = visible;
    if (visible) {
        gtk.gtk_widget_show_all(view.window);
    } else {
        gtk.gtk_widget_hide(view.window);
    }
    gtk.XFlush(gtk.xDisplay);
}

} // namespace zelvane::platform

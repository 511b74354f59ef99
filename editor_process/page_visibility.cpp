#include "editor_process/page_visibility.h"

#include <algorithm>

namespace zelvane::platform {

namespace {

// States of one window read at most: window managers set a handful.
constexpr long kMaxStates = 64;

} // namespace

PageVisibility::PageVisibility(const gtk::GtkRuntime& runtime) : gtk(runtime) {
    windowManagerState = gtk.XInternAtom(gtk.xDisplay, "_NET_WM_STATE", False);
    shaded = gtk.XInternAtom(gtk.xDisplay, "_NET_WM_STATE_SHADED", False);
}

void PageVisibility::follow(GtkWebView& view) const {
    const bool visible = seen(view);
    if (visible == view.mapped) return;
    view.mapped = visible;
    if (visible) {
        gtk.gtk_widget_show_all(view.window);
    } else {
        gtk.gtk_widget_hide(view.window);
    }
    gtk.XFlush(gtk.xDisplay);
}

bool PageVisibility::seen(const GtkWebView& view) const {
    if (!view.shown) return false;
    if (view.parentWindow == 0) return true;
    XWindowAttributes attributes{};
    if (gtk.XGetWindowAttributes(gtk.xDisplay, view.parentWindow, &attributes) == 0 ||
        attributes.map_state != IsViewable)
        return false;
    return std::none_of(view.ancestry.begin(), view.ancestry.end(),
                        [this](::Window window) { return isRolledUp(window); });
}

// Whether the window manager's state of the window says it is rolled up.
// Any window may carry the property, set by anyone: one that is not a list
// of atoms says nothing.
bool PageVisibility::isRolledUp(::Window window) const {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    bool found = false;
    if (gtk.XGetWindowProperty(gtk.xDisplay, window, windowManagerState, 0, kMaxStates, False, XA_ATOM, &type,
                               &format, &count, &after, &data) == Success &&
        type == XA_ATOM && format == 32 && data != nullptr) {
        // Xlib hands 32-bit items over as longs.
        const auto* states = reinterpret_cast<const unsigned long*>(data);
        found = std::find(states, states + count, shaded) != states + count;
    }
    if (data != nullptr) gtk.XFree(data);
    return found;
}

} // namespace zelvane::platform

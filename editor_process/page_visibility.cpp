#include "editor_process/page_visibility.h"

#include "editor_process/error_trap.h"
#include "editor_process/x_windows.h"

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

void PageVisibility::follow(GtkWebView& view, const std::vector<::Window>& ancestry) {
    Showing& now = showing[&view];
    const bool visible = seen(view, now.byPlugin, ancestry);
    if (visible == now.page) return;
    now.page = visible;
    view.showPage(visible);
}

bool PageVisibility::seen(const GtkWebView& view, bool shownByPlugin,
                          const std::vector<::Window>& ancestry) const {
    if (!shownByPlugin) return false;
    if (view.hostWindow() == 0) return true;
    // The host's windows may be gone at any moment: then the view is not seen.
    ErrorTrap trap(gtk);
    XWindowAttributes attributes{};
    if (gtk.XGetWindowAttributes(gtk.xDisplay, view.hostWindow(), &attributes) == 0 ||
        attributes.map_state != IsViewable)
        return false;
    return std::none_of(ancestry.begin(), ancestry.end(),
                        [this](::Window window) { return isRolledUp(window); });
}

// Whether the window manager's state of the window says it is rolled up.
// Any window may carry the property, set by anyone: one that is not a list
// of atoms says nothing.
bool PageVisibility::isRolledUp(::Window window) const {
    const std::vector<unsigned long> states =
        readWindowProperty(gtk, window, windowManagerState, XA_ATOM, kMaxStates);
    return std::find(states.begin(), states.end(), shaded) != states.end();
}

} // namespace zelvane::platform

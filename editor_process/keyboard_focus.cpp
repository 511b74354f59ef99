#include "editor_process/keyboard_focus.h"

#include "editor_process/error_trap.h"
#include "editor_process/x_windows.h"

#include <algorithm>
#include <cstddef>

namespace zelvane::platform {

KeyboardFocus::KeyboardFocus(const gtk::GtkRuntime& runtime, const std::vector<GtkWebView*>& allViews)
    : gtk(runtime), views(allViews), presses(runtime), clock(runtime) {
    keyboardBeforeAtom = gtk.XInternAtom(gtk.xDisplay, "_ZELVANE_KEYBOARD_BEFORE", False);
}

// A click into the page gives its window the keyboard, at a time later
// than the click's: a window manager focuses the host's window for the
// click, and tells the host to (WM_TAKE_FOCUS), at the click's own time,
// and X refuses both whenever they arrive after us. At the click's time
// itself, the last to arrive would win (a GTK 2 host, Ardour, often is).
// A window manager or host that gives the keyboard to another window for
// a later click or key keeps it. It remembers who had the keyboard
// before: when that was an editor's window, in this process or another,
// whom that editor would give it back to, which each editor's window
// carries. The view's window may be gone with the host's, or unmapped by
// it, and the window that had the keyboard is another program's.
void KeyboardFocus::take(const GtkWebView& view, Time time) {
    ErrorTrap trap(gtk);
    Display* display = gtk.xDisplay;
    ::Window focus = None;
    int revertTo = RevertToNone;
    gtk.XGetInputFocus(display, &focus, &revertTo);
    ::Window& viewBefore = keyboardBefore[&view];
    viewBefore = focus;
    if (focus != None && focus != PointerRoot) {
        const std::vector<unsigned long> editorsBefore =
            readWindowProperty(gtk, focus, keyboardBeforeAtom, XA_WINDOW, 1);
        if (editorsBefore.size() == 1) viewBefore = static_cast<::Window>(editorsBefore.front());
    }
    const unsigned long before = viewBefore;
    gtk.XChangeProperty(display, view.xWindow(), keyboardBeforeAtom, XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&before), 1);
    gtk.XSetInputFocus(display, view.xWindow(), RevertToParent, clock.after(time));
    gtk.XFlush(display);
}

// The live view whose window is `window`.
GtkWebView* KeyboardFocus::viewWithWindow(::Window window) const {
    const auto found = std::find_if(views.begin(), views.end(), [window](const GtkWebView* view) {
        return view->alive() && window != None && view->xWindow() == window;
    });
    return found != views.end() ? *found : nullptr;
}

// Whether the pointer is over one of this process's windows: a view, or
// a popup of a page.
bool KeyboardFocus::pointerOverOurWindow() const {
    Display* display = gtk.xDisplay;
    ::Window window = DefaultRootWindow(display);
    for (std::size_t depth = 0; depth < kMaxWindowDepth; ++depth) {
        ::Window root = 0;
        ::Window child = 0;
        int rootX = 0, rootY = 0, x = 0, y = 0;
        unsigned int buttons = 0;
        if (!gtk.XQueryPointer(display, window, &root, &child, &rootX, &rootY, &x, &y, &buttons) ||
            child == None)
            return false;
        if (gtk.gdk_x11_window_lookup_for_display(gtk.display, child) != nullptr) return true;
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
void KeyboardFocus::onPressAnywhere(const XIRawEvent& press) {
    constexpr int kFirstWheelButton = 4;
    constexpr int kLastWheelButton = 7;
    if (press.detail >= kFirstWheelButton && press.detail <= kLastWheelButton) return;
    ErrorTrap trap(gtk);
    Display* display = gtk.xDisplay;
    ::Window focus = None;
    int revertTo = RevertToNone;
    gtk.XGetInputFocus(display, &focus, &revertTo);
    GtkWebView* holder = viewWithWindow(focus);
    if (holder == nullptr || pointerOverOurWindow()) return;
    const Time before = press.time - 1;
    const auto taken = keyboardBefore.find(holder);
    const ::Window giveTo = taken != keyboardBefore.end() ? taken->second : PointerRoot;
    gtk.XSetInputFocus(display, giveTo, RevertToPointerRoot, before);
    // The window that had it is gone: the pointer's window gets the keys.
    if (trap.failed()) gtk.XSetInputFocus(display, PointerRoot, RevertToPointerRoot, before);
    gtk.XFlush(display);
}

void KeyboardFocus::onGenericEvent(const XGenericEventCookie& cookie) {
    if (const XIRawEvent* press = presses.pressOf(cookie)) onPressAnywhere(*press);
}

} // namespace zelvane::platform

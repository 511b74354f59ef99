#include "editor_process/keyboard_focus.h"

#include "editor_process/error_trap.h"
#include "editor_process/x_windows.h"

#include <algorithm>
#include <cstddef>

namespace zelvane::platform {

namespace {

// How long the editor waits for the X server's clock to tick past a
// click's time: a millisecond at most, in steps.
constexpr int kMaxClockWaits = 8;
constexpr gulong kClockWaitMicroseconds = 250;

} // namespace

KeyboardFocus::KeyboardFocus(const gtk::GtkRuntime& runtime, const std::vector<GtkWebView*>& allViews)
    : gtk(runtime), views(allViews) {
    keyboardBeforeAtom = gtk.XInternAtom(gtk.xDisplay, "_ZELVANE_KEYBOARD_BEFORE", False);
    watchPresses();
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
// carries.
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
    gtk.XSetInputFocus(display, view.xWindow(), RevertToParent, serverTimeAfter(view, time));
    gtk.XFlush(display);
}

// The X server's time once it is past `time`; X counts in milliseconds,
// and the click may have come in the same one. The server's clock is read
// through a property change on the view's window, a round trip.
Time KeyboardFocus::serverTimeAfter(const GtkWebView& view, Time time) const {
    GdkWindow* window = gtk.gdk_x11_window_lookup_for_display(gtk.display, view.xWindow());
    if (window == nullptr) return time;
    Time now = gtk.gdk_x11_get_server_time(window);
    for (int wait = 0; wait < kMaxClockWaits && now == time; ++wait) {
        gtk.g_usleep(kClockWaitMicroseconds);
        now = gtk.gdk_x11_get_server_time(window);
    }
    return now;
}

// Every button press on the display reaches us as a raw event, wherever
// it lands: X gives a window's presses to one client only, and those of
// the host's windows go to the host.
void KeyboardFocus::watchPresses() {
    int event = 0;
    int error = 0;
    if (!gtk.XQueryExtension(gtk.xDisplay, "XInputExtension", &inputOpcode, &event, &error)) return;
    unsigned char bits[XIMaskLen(XI_RawButtonPress)] = {};
    XISetMask(bits, XI_RawButtonPress);
    XIEventMask mask{.deviceid = XIAllMasterDevices, .mask_len = sizeof bits, .mask = bits};
    ErrorTrap trap(gtk);
    gtk.XISelectEvents(gtk.xDisplay, DefaultRootWindow(gtk.xDisplay), &mask, 1);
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
    gtk.gdk_x11_display_error_trap_push(gtk.display);
    gtk.XSetInputFocus(display, giveTo, RevertToPointerRoot, before);
    // The window that had it is gone: the pointer's window gets the keys.
    if (gtk.gdk_x11_display_error_trap_pop(gtk.display) != 0)
        gtk.XSetInputFocus(display, PointerRoot, RevertToPointerRoot, before);
    gtk.XFlush(display);
}

void KeyboardFocus::onGenericEvent(const XGenericEventCookie& cookie) {
    if (cookie.extension == inputOpcode && cookie.evtype == XI_RawButtonPress && cookie.data != nullptr)
        onPressAnywhere(*static_cast<const XIRawEvent*>(cookie.data));
}

} // namespace zelvane::platform

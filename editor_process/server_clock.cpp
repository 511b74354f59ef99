#include "editor_process/server_clock.h"

namespace zelvane::platform {

namespace {

// How long the clock is waited for to tick past a time: a millisecond at
// most, in steps.
constexpr int kMaxClockWaits = 8;
constexpr gulong kClockWaitMicroseconds = 250;

} // namespace

// An input-only window off the screen, as GTK's own invisible windows are.
ServerClock::ServerClock(const gtk::GtkRuntime& runtime) : gtk(runtime) {
    GdkWindowAttr attributes{};
    attributes.x = -100;
    attributes.y = -100;
    attributes.width = 1;
    attributes.height = 1;
    attributes.wclass = GDK_INPUT_ONLY;
    attributes.window_type = GDK_WINDOW_TEMP;
    attributes.override_redirect = TRUE;
    window = gtk.gdk_window_new(nullptr, &attributes, GDK_WA_X | GDK_WA_Y | GDK_WA_NOREDIR);
}

ServerClock::~ServerClock() {
    if (window != nullptr) gtk.gdk_window_destroy(window);
}

Time ServerClock::after(Time time) const {
    if (window == nullptr) return time;
    Time now = gtk.gdk_x11_get_server_time(window);
    for (int wait = 0; wait < kMaxClockWaits && now == time; ++wait) {
        gtk.g_usleep(kClockWaitMicroseconds);
        now = gtk.gdk_x11_get_server_time(window);
    }
    return now;
}

} // namespace zelvane::platform

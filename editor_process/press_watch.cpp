#include "editor_process/press_watch.h"

#include "editor_process/error_trap.h"

namespace zelvane::platform {

// The raw events are selected on the root, for every master device.
PressWatch::PressWatch(const gtk::GtkRuntime& gtk) {
    int event = 0;
    int error = 0;
    if (!gtk.XQueryExtension(gtk.xDisplay, "XInputExtension", &inputOpcode, &event, &error)) {
        inputOpcode = -1;
        return;
    }
    unsigned char bits[XIMaskLen(XI_RawButtonPress)] = {};
    XISetMask(bits, XI_RawButtonPress);
    XIEventMask mask{.deviceid = XIAllMasterDevices, .mask_len = sizeof bits, .mask = bits};
    // A server whose XInput is older than 2 refuses the selection.
    ErrorTrap trap(gtk);
    gtk.XISelectEvents(gtk.xDisplay, DefaultRootWindow(gtk.xDisplay), &mask, 1);
}

const XIRawEvent* PressWatch::pressOf(const XGenericEventCookie& cookie) const {
    if (inputOpcode < 0 || cookie.extension != inputOpcode || cookie.evtype != XI_RawButtonPress)
        return nullptr;
    return static_cast<const XIRawEvent*>(cookie.data);
}

} // namespace zelvane::platform

#pragma once

#include "editor_process/gtk_runtime.h"

namespace zelvane::platform {

// Where no session bus is offered (no DBUS_SESSION_BUS_ADDRESS, no user bus
// in XDG_RUNTIME_DIR, none announced on the display through X11 autolaunch's
// selection, as under Xvfb, a bare startx session or a render box), keeps
// GLib and GTK's accessibility bridge from autolaunching one: that bus and
// the accessibility services it starts belong to no process, and would
// outlive the editor, the host and the display. An accessibility bus the
// display announces itself is still used. Before GTK starts; main thread.
void keepFromStartingASessionBus(const gtk::GtkRuntime& runtime);

} // namespace zelvane::platform

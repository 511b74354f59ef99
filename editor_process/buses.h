#pragma once

#include "editor_process/gtk_runtime.h"

namespace zelvane::platform {

// Settles the D-Bus buses GTK and WebKit reach for on their way to the
// page, before they start, so that none of them waits on a bus: their calls
// wait 25 s (D-Bus's default timeout), and an authentication for ever, on
// the main thread, once for GTK's accessibility bridge and again for each
// of WebKit's processes.
// - The session bus the host's environment names, the user's bus in
//   XDG_RUNTIME_DIR, or one the display announces through X11 autolaunch's
//   selection. Where none is offered (Xvfb, a bare startx session, a render
//   box), none is autolaunched: that bus and the accessibility services it
//   starts belong to no process, and would outlive the editor, the host and
//   the display.
// - The accessibility bus the display announces (AT_SPI_BUS on the root
//   window), else the one the session bus names.
// - The system bus.
// A bus that has not answered within two seconds is hidden from GTK and
// WebKit, as one that is not there; the accessibility bus found is named to
// them, and without one their accessibility bridges stay off. Main thread,
// before GTK starts.
void settleBuses(const gtk::GtkRuntime& runtime);

} // namespace zelvane::platform

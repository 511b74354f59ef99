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
//   the display. An address in the host's environment that starts a bus
//   itself (autolaunch:, unixexec:) does start one, as GTK did with it
//   before: the host asked for it.
// - The accessibility bus the display announces (AT_SPI_BUS on the root
//   window), else the one the session bus names.
// - The system bus.
// A probe process asks them side by side, each within 2 s of its own (see
// bus_probe.h). A bus that has not answered by then is hidden from GTK and
// WebKit for the editor's life, as one that is not there, and a line on
// standard error (the host's log) says which and why; without an
// accessibility bus their accessibility bridges stay off. An accessibility
// bus that took the connection is still waited for: GTK's bridge comes on
// when it answers (WebKit's page stays off it). The environment is set
// once, before the process has a second thread. Main thread, before WebKit
// is loaded; the late bridge comes on in the main loop.
void settleBuses(const gtk::GtkRuntime& runtime);

} // namespace zelvane::platform

#pragma once

#include "editor/platform/platform.h"
#include "editor_process/gtk_runtime.h"

namespace zelvane::platform {

// The editor process's backend: WebKitGTK views in GTK windows placed in the
// host's X11 windows, following their size, taking the keyboard on a click.
// Main thread.
Platform& gtkPlatform();

// GTK as gtkPlatform started it for its first view; null before that, or when
// it could not start.
const gtk::GtkRuntime* startedGtkRuntime();

// Before each turn of the main loop: GTK's work in it is trapped while X
// may hold a view's window inside a host's.
void beforeMainLoopTurn();

} // namespace zelvane::platform

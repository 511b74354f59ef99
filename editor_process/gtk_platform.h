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

// Whether a host's window holds one of the views' windows now, which X
// destroys with the host's.
bool aHostHoldsAView();

} // namespace zelvane::platform

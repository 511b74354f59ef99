#pragma once

#include "editor_process/gtk_runtime.h"

namespace zelvane::platform {

// Keeps GDK from warning on the host's standard error that a view's window
// was "unexpectedly destroyed": X destroys it with the host's window it lies
// in, which a host may destroy before it closes the editor. Every other
// message of GLib's log goes on to its own writer. Main thread.
class GoneWindowWarning {
public:
    // Takes GLib's log writer: once per process, after GTK started.
    explicit GoneWindowWarning(const gtk::GtkRuntime& runtime);

    // A view's window, which a host may take away with its own from now on.
    void remember(::Window window);
};

} // namespace zelvane::platform

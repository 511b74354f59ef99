#pragma once

#include "editor_process/gtk_runtime.h"

namespace zelvane::platform {

// Every X error of the requests made in its scope, ours and GTK's, is
// ignored: untrapped, GDK's handler would end the process, and the host's
// window may be gone at any time.
class ErrorTrap {
public:
    explicit ErrorTrap(const gtk::GtkRuntime& runtime) : gtk(runtime) {
        gtk.gdk_x11_display_error_trap_push(gtk.display);
    }
    ~ErrorTrap() { gtk.gdk_x11_display_error_trap_pop_ignored(gtk.display); }
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

private:
    const gtk::GtkRuntime& gtk;
};

} // namespace zelvane::platform

#pragma once

#include "editor_process/gtk_runtime.h"

namespace zelvane::platform {

// The X errors of the requests made in its scope are ignored, or told by
// `failed`: outside a trap, GDK's handler prints an X error on the host's
// standard error and ends the editor (`_exit(1)`), and the host is told
// its gui closed.
// For requests that name windows another program may destroy or change at
// any moment, or that an older server may refuse. Main thread.
class ErrorTrap {
public:
    explicit ErrorTrap(const gtk::GtkRuntime& runtime) : gtk(runtime) {
        gtk.gdk_x11_display_error_trap_push(gtk.display);
    }
    ~ErrorTrap() { gtk.gdk_x11_display_error_trap_pop_ignored(gtk.display); }
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

    // Whether a request made in the scope so far failed, which waits for the
    // X server's answers; requests after it are trapped anew.
    bool failed() {
        const bool anyFailed = gtk.gdk_x11_display_error_trap_pop(gtk.display) != 0;
        gtk.gdk_x11_display_error_trap_push(gtk.display);
        return anyFailed;
    }

private:
    const gtk::GtkRuntime& gtk;
};

} // namespace zelvane::platform

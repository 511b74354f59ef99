#pragma once

#include "editor_process/error_trap.h"
#include "editor_process/gtk_runtime.h"

#include <optional>

namespace zelvane::platform {

// Traps GTK's own work while X may still hold a view's window inside a
// host's. X destroys that window with the host's at any moment, and until
// GDK reads of it, GDK may still draw into it, size it, set its cursor
// there or destroy it: requests made deep in GTK and WebKit, none of which
// can be wrapped alone, whose errors GDK's handler ignores only inside its
// own traps (outside them it ends the editor). So the main loop's turns
// are trapped then, by one trap held across them and renewed only after a
// turn that made requests: GDK keeps a trap until a request after it is
// answered, and a still editor makes none, so a trap for each turn would
// pile up for as long as it sits. Main thread.
class TurnTrap {
public:
    explicit TurnTrap(const gtk::GtkRuntime& runtime) : gtk(runtime) {}

    // Before each turn of the main loop: whether X may hold a view's window
    // inside a host's now.
    void beforeTurn(bool needed);
    // A view is being placed in a host's window in the middle of a turn:
    // what the turn does from now on is trapped too.
    void coverFromNow();

private:
    const gtk::GtkRuntime& gtk;
    std::optional<ErrorTrap> open;
    // The first request the open trap covers.
    unsigned long firstRequest = 0;
};

} // namespace zelvane::platform

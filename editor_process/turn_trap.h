#pragma once

#include "editor_process/error_trap.h"
#include "editor_process/gtk_runtime.h"

#include <optional>

namespace zelvane::platform {

// Traps GTK's own work while a host holds a view's window. X destroys that
// window with the host's at any moment, and until GDK reads of it, GDK may
// still draw into it, size it or set its cursor there: requests made deep
// in GTK and WebKit, none of which can be wrapped alone, whose errors GDK's
// handler ignores only inside its own traps. So the main loop's turns are
// trapped then, by one trap held across them and renewed only after a turn
// that made requests: GDK keeps a trap until a request after it is
// answered, and a still editor makes none, so a trap for each turn would
// pile up for as long as it sits. Main thread.
class TurnTrap {
public:
    explicit TurnTrap(const gtk::GtkRuntime& runtime) : gtk(runtime) {}

    // Before each turn of the main loop: whether a host holds a view's
    // window now.
    void beforeTurn(bool hostHoldsAView);

private:
    const gtk::GtkRuntime& gtk;
    std::optional<ErrorTrap> open;
    // The first request the open trap covers.
    unsigned long firstRequest = 0;
};

} // namespace zelvane::platform

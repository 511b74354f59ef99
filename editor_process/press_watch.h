#pragma once

#include "editor_process/gtk_runtime.h"

namespace zelvane::platform {

// Hears of every button press on the display, wherever it lands, through
// XInput 2's raw events: X gives a window's own presses to one client only,
// and those of the host's windows go to the host. The events reach the
// platform's X event filter, which asks this which of them are presses.
// Main thread.
class PressWatch {
public:
    // Starts hearing of them; a server without XInput 2 tells of none.
    explicit PressWatch(const gtk::GtkRuntime& runtime);

    // The press that an event GDK fetched the data of is; null for any other.
    const XIRawEvent* pressOf(const XGenericEventCookie& cookie) const;

private:
    // The X Input extension's major opcode; -1 without it.
    int inputOpcode = -1;
};

} // namespace zelvane::platform

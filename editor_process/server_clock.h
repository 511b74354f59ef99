#pragma once

#include "editor_process/gtk_runtime.h"

namespace zelvane::platform {

// The X server's clock, read through a property change on a window of the
// editor's own that is never mapped: the change comes back as an event,
// which GDK waits for without end. On a view's window it might never come,
// as X destroys that window with the host's. Main thread.
class ServerClock {
public:
    explicit ServerClock(const gtk::GtkRuntime& runtime);
    ~ServerClock();
    ServerClock(const ServerClock&) = delete;
    ServerClock& operator=(const ServerClock&) = delete;

    // The server's time once it is past `time`, waiting a millisecond at
    // most (X counts in milliseconds, and `time` may be the current one);
    // `time` itself where the clock cannot be read.
    Time after(Time time) const;

private:
    const gtk::GtkRuntime& gtk;
    GdkWindow* window = nullptr;
};

} // namespace zelvane::platform

#pragma once

#include "editor_process/bus_report.h"
#include "editor_process/gtk_runtime.h"

#include <chrono>
#include <optional>
#include <string>

namespace zelvane::platform {

// How long a bus may take to answer. One that runs answers within
// milliseconds, on a loaded machine too; a stopped or hung one never does.
inline constexpr std::chrono::milliseconds kAnswerWithin{2000};

// How long an accessibility bus that took the connection and has not
// answered is still waited for: D-Bus's own timeout, which GTK's bridge
// waited on the main thread before the probe.
inline constexpr std::chrono::seconds kLateAnswerWithin{25};

// The buses GTK and WebKit would reach for, by their addresses.
struct BusAddresses {
    std::optional<std::string> session;
    // The one the display announces; without it the session bus is asked.
    std::optional<std::string> accessibility;
    std::string system;
};

// The probe's work, in a process of its own so that GDBus's threads never
// run in the editor's (the editor sets its environment after the probe).
// Asks the three buses side by side, each within kAnswerWithin: the session
// bus its greeting, then, where the display announces no accessibility bus,
// at-spi-bus-launcher's address, with time of its own to start; the
// accessibility bus and the system bus their greetings. Writes one report
// per bus to `out` as soon as it is known, and one more if a silent
// accessibility bus answers within kLateAnswerWithin. Ends the process.
[[noreturn]] void probeBuses(const gtk::GtkRuntime& gtk, const BusAddresses& addresses, int out);

} // namespace zelvane::platform

#include "editor_process/session_bus.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace zelvane::platform {

namespace {

bool named(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0';
}

// A user's bus, as systemd's user session runs one; both D-Bus libraries
// take it before they would autolaunch.
bool userBusRuns() {
    const char* runtimeFolder = std::getenv("XDG_RUNTIME_DIR");
    if (runtimeFolder == nullptr || *runtimeFolder == '\0') return false;
    struct stat bus {};
    return stat((std::string(runtimeFolder) + "/bus").c_str(), &bus) == 0 && S_ISSOCK(bus.st_mode);
}

// The machine's id, as the D-Bus libraries read it; empty without one.
std::string machineId() {
    for (const char* path : {"/var/lib/dbus/machine-id", "/etc/machine-id"}) {
        std::ifstream file(path);
        std::string id;
        if (std::getline(file, id) && !id.empty()) return id;
    }
    return {};
}

// Whether a bus autolaunched earlier on this display, for this user and
// machine, still announces itself there: dbus-launch owns a selection
// named after both for as long as its bus runs.
bool displayAnnouncesABus(const gtk::GtkRuntime& gtk) {
    const passwd* user = getpwuid(getuid());
    const std::string machine = machineId();
    if (user == nullptr || machine.empty()) return false;
    Display* display = gtk.XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    const std::string selection = std::string("_DBUS_SESSION_BUS_SELECTION_") + user->pw_name + "_" + machine;
    // An atom nobody made was never a selection.
    const Atom atom = gtk.XInternAtom(display, selection.c_str(), True);
    const bool owned = atom != None && gtk.XGetSelectionOwner(display, atom) != None;
    gtk.XCloseDisplay(display);
    return owned;
}

} // namespace

void keepFromStartingASessionBus(const gtk::GtkRuntime& runtime) {
    if (named("DBUS_SESSION_BUS_ADDRESS") || userBusRuns() || displayAnnouncesABus(runtime)) return;
    // An address of no transport: GLib and libdbus refuse it without
    // starting anything. WebKit's processes inherit it.
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
}

} // namespace zelvane::platform

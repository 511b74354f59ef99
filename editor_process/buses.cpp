#include "editor_process/buses.h"

#include "editor_process/machine_id.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace zelvane::platform {

namespace {

using gtk::GtkRuntime;
using Clock = std::chrono::steady_clock;

// How long a bus may take to answer. One that runs answers within
// milliseconds, on a loaded machine too; a stopped or hung one never does.
constexpr std::chrono::milliseconds kAnswerWithin{2000};

// An address of no transport: GLib and libdbus refuse it at once, without
// starting anything. WebKit's processes inherit it.
constexpr char kNoBus[] = "disabled:";

// Where the system bus is, unless the environment names another.
constexpr char kSystemBus[] = "unix:path=/var/run/dbus/system_bus_socket";

std::optional<std::string> variable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::string(value);
}

// Everything asked of a bus under it ends once kAnswerWithin has passed
// since it was made: the time left bounds the calls that take a timeout,
// and a thread of its own cancels those that take none (connecting and
// authenticating).
class Deadline {
public:
    explicit Deadline(const GtkRuntime& runtime)
        : gtk(runtime), cancellable(runtime.g_cancellable_new()), end(Clock::now() + kAnswerWithin),
          watch([this] { cancelAtTheEnd(); }) {}
    ~Deadline() {
        {
            std::lock_guard lock(mutex);
            over = true;
        }
        overChanged.notify_one();
        watch.join();
        gtk.g_object_unref(cancellable);
    }
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;

    GCancellable* cancelledAtTheEnd() const { return cancellable; }

    // At least 1: GDBus takes -1 for its own 25 s.
    int millisecondsLeft() const {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        return static_cast<int>(std::clamp<long long>(left, 1, kAnswerWithin.count()));
    }

private:
    void cancelAtTheEnd() {
        std::unique_lock lock(mutex);
        if (!overChanged.wait_until(lock, end, [this] { return over; }))
            gtk.g_cancellable_cancel(cancellable);
    }

    const GtkRuntime& gtk;
    GCancellable* const cancellable;
    const Clock::time_point end;
    std::mutex mutex;
    std::condition_variable overChanged;
    bool over = false;
    std::thread watch; // last: it starts once the rest is made
};

// A method without arguments called on `bus`, its reply or null.
GVariant* call(const GtkRuntime& gtk, GDBusConnection* bus, const char* destination, const char* path,
               const char* interface, const char* method, const Deadline& deadline) {
    GError* error = nullptr;
    GVariant* reply = gtk.g_dbus_connection_call_sync(
        bus, destination, path, interface, method, nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE,
        deadline.millisecondsLeft(), deadline.cancelledAtTheEnd(), &error);
    if (reply == nullptr) gtk.g_error_free(error);
    return reply;
}

// The text a reply of one string carries; takes the reply.
std::optional<std::string> onlyText(const GtkRuntime& gtk, GVariant* reply) {
    if (reply == nullptr) return std::nullopt;
    std::optional<std::string> text;
    if (std::string_view(gtk.g_variant_get_type_string(reply)) == "(s)") {
        GVariant* child = gtk.g_variant_get_child_value(reply, 0);
        text = gtk.g_variant_get_string(child, nullptr);
        gtk.g_variant_unref(child);
    }
    gtk.g_variant_unref(reply);
    return text;
}

// A connection to the bus at `address` that answered before the deadline,
// or null. The greeting is ours: the one GLib sends as it connects to a bus
// waits 25 s and cannot be cancelled.
GDBusConnection* answeringBus(const GtkRuntime& gtk, const std::string& address, const Deadline& deadline) {
    GError* error = nullptr;
    GDBusConnection* bus = gtk.g_dbus_connection_new_for_address_sync(
        address.c_str(), G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT, nullptr, deadline.cancelledAtTheEnd(),
        &error);
    if (bus == nullptr) {
        gtk.g_error_free(error);
        return nullptr;
    }
    GVariant* hello = call(gtk, bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "Hello", deadline);
    if (hello == nullptr) {
        gtk.g_object_unref(bus);
        return nullptr;
    }
    gtk.g_variant_unref(hello);
    return bus;
}

bool answers(const GtkRuntime& gtk, const std::string& address) {
    const Deadline deadline(gtk);
    GDBusConnection* bus = answeringBus(gtk, address, deadline);
    if (bus == nullptr) return false;
    gtk.g_object_unref(bus);
    return true;
}

// A STRING property of `window`; none where the window went.
std::optional<std::string> textProperty(const GtkRuntime& gtk, Display* display, ::Window window,
                                        const char* name) {
    // An atom nobody made names no property.
    const Atom property = gtk.XInternAtom(display, name, True);
    if (property == None) return std::nullopt;
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    // 4 kB: longer than any bus address.
    if (gtk.XGetWindowProperty(display, window, property, 0, 1024, False, XA_STRING, &type, &format, &count,
                               &after, &data) != Success)
        return std::nullopt;
    std::optional<std::string> text;
    if (type == XA_STRING && format == 8 && count > 0) {
        const auto* characters = reinterpret_cast<const char*>(data);
        text.emplace(characters, strnlen(characters, count));
    }
    if (data != nullptr) gtk.XFree(data);
    return text;
}

// The buses the display announces, by their addresses.
struct DisplayBuses {
    // One autolaunched earlier on this display, for this user and machine:
    // dbus-launch owns a selection named after both, with a window that
    // holds the bus's address, for as long as its bus runs.
    std::optional<std::string> session;
    // at-spi-bus-launcher's, started for a session on this display.
    std::optional<std::string> accessibility;
};

DisplayBuses displayBuses(const GtkRuntime& gtk) {
    DisplayBuses buses;
    Display* display = gtk.XOpenDisplay(nullptr);
    if (display == nullptr) return buses;
    // The selection's owner may end at any moment; Xlib's own handler would
    // end the process at the error. GTK has not started yet, so no other
    // handler is replaced.
    const XErrorHandler before = gtk.XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    const passwd* user = getpwuid(getuid());
    const std::string machine = machineId();
    if (user != nullptr && !machine.empty()) {
        const std::string name = std::string("_DBUS_SESSION_BUS_SELECTION_") + user->pw_name + "_" + machine;
        const Atom selection = gtk.XInternAtom(display, name.c_str(), True);
        const ::Window owner = selection != None ? gtk.XGetSelectionOwner(display, selection) : None;
        if (owner != None) buses.session = textProperty(gtk, display, owner, "_DBUS_SESSION_BUS_ADDRESS");
    }
    buses.accessibility = textProperty(gtk, display, DefaultRootWindow(display), "AT_SPI_BUS");
    gtk.XSetErrorHandler(before);
    gtk.XCloseDisplay(display);
    return buses;
}

// A user's bus, as systemd's user session runs one; both D-Bus libraries
// take it before they would autolaunch.
std::optional<std::string> userBus(const GtkRuntime& gtk) {
    const std::optional<std::string> runtimeFolder = variable("XDG_RUNTIME_DIR");
    if (!runtimeFolder) return std::nullopt;
    const std::string path = *runtimeFolder + "/bus";
    struct stat bus {};
    if (stat(path.c_str(), &bus) != 0 || !S_ISSOCK(bus.st_mode)) return std::nullopt;
    gchar* escaped = gtk.g_dbus_address_escape_value(path.c_str());
    std::string address = std::string("unix:path=") + escaped;
    gtk.g_free(escaped);
    return address;
}

} // namespace

void settleBuses(const GtkRuntime& gtk) {
    const DisplayBuses display = displayBuses(gtk);
    std::optional<std::string> session = variable("DBUS_SESSION_BUS_ADDRESS");
    if (!session) session = userBus(gtk);
    if (!session) session = display.session;

    std::optional<std::string> accessibility = display.accessibility;
    bool sessionAnswers = false;
    if (session) {
        const Deadline deadline(gtk);
        if (GDBusConnection* bus = answeringBus(gtk, *session, deadline)) {
            sessionAnswers = true;
            // at-spi-bus-launcher, which the session bus starts when asked.
            if (!accessibility)
                accessibility = onlyText(gtk, call(gtk, bus, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus",
                                                   "GetAddress", deadline));
            gtk.g_object_unref(bus);
        }
    }
    // The bus that answered, by the address found for it: no library
    // launches dbus-launch again to find it.
    setenv("DBUS_SESSION_BUS_ADDRESS", sessionAnswers ? session->c_str() : kNoBus, 1);

    if (accessibility && answers(gtk, *accessibility)) {
        // GTK's accessibility bridge and WebKit take it before they ask.
        setenv("AT_SPI_BUS_ADDRESS", accessibility->c_str(), 1);
    } else {
        // GTK's accessibility bridge stays off.
        setenv("NO_AT_BRIDGE", "1", 1);
        // WebKit's pages connect to no accessibility bus, and WebKit does
        // not ask the session bus for one: it takes any address named here.
        setenv("WEBKIT_A11Y_BUS_ADDRESS", "", 1);
        setenv("AT_SPI_BUS_ADDRESS", kNoBus, 1);
    }

    if (!answers(gtk, variable("DBUS_SYSTEM_BUS_ADDRESS").value_or(kSystemBus)))
        setenv("DBUS_SYSTEM_BUS_ADDRESS", kNoBus, 1);
}

} // namespace zelvane::platform

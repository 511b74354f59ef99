#include "editor_process/buses.h"

#include "editor_process/bus_probe.h"
#include "editor_process/machine_id.h"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace zelvane::platform {

namespace {

using gtk::GtkRuntime;
using Clock = std::chrono::steady_clock;

// An address of no transport: GLib and libdbus refuse it at once, without
// starting anything. WebKit's processes inherit it.
constexpr char kNoBus[] = "disabled:";

// Where the system bus is, unless the environment names another.
constexpr char kSystemBus[] = "unix:path=/var/run/dbus/system_bus_socket";

// GTK's accessibility bridge reads it each time it is asked to start, and it
// stays in the environment as this array: turning the bridge on later is a
// store of one byte into the array, which threads that read the environment
// meanwhile may meet safely, where setenv may move the environment under them.
char noBridge[] = "NO_AT_BRIDGE=1";

// An address that fits in one of the probe's lines.
std::optional<std::string> usable(std::optional<std::string> address) {
    if (address && (address->empty() || address->find('\n') != std::string::npos)) return std::nullopt;
    return address;
}

std::optional<std::string> variable(const char* name) {
    const char* value = std::getenv(name);
    return usable(value == nullptr ? std::nullopt : std::optional<std::string>(value));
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
    return usable(text);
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
    return usable(address);
}

BusAddresses busAddresses(const GtkRuntime& gtk) {
    const DisplayBuses display = displayBuses(gtk);
    BusAddresses addresses;
    addresses.session = variable("DBUS_SESSION_BUS_ADDRESS");
    if (!addresses.session) addresses.session = userBus(gtk);
    if (!addresses.session) addresses.session = display.session;
    addresses.accessibility = display.accessibility;
    addresses.system = variable("DBUS_SYSTEM_BUS_ADDRESS").value_or(kSystemBus);
    return addresses;
}

// What the probe found of each bus by the time the editor goes on without it.
struct Findings {
    std::optional<BusReport> session;
    std::optional<BusReport> accessibility;
    std::optional<BusReport> system;

    std::optional<BusReport>& of(Bus bus) {
        return bus == Bus::session ? session : bus == Bus::accessibility ? accessibility : system;
    }
};

// The complete lines in `pending`, taken out of it.
template <typename OnReport>
void takeReports(std::string& pending, OnReport onReport) {
    for (std::size_t end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
        if (const std::optional<BusReport> report = parseReport(std::string_view(pending).substr(0, end)))
            onReport(*report);
        pending.erase(0, end + 1);
    }
}

// Reads the probe's first report of each bus. Each comes within its
// kAnswerWithin, the accessibility bus's after the session bus's and the
// launcher's; a probe held up longer is not waited for.
Findings firstReports(int from, bool sessionNamed, std::string& pending) {
    Findings findings;
    const auto end = Clock::now() + 3 * kAnswerWithin;
    auto complete = [&] {
        return (findings.session || !sessionNamed) && findings.accessibility && findings.system;
    };
    while (!complete()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        pollfd readable{from, POLLIN, 0};
        if (left <= 0 || poll(&readable, 1, static_cast<int>(left)) <= 0) break;
        char buffer[512];
        const ssize_t count = read(from, buffer, sizeof buffer);
        if (count <= 0) break;
        pending.append(buffer, static_cast<std::size_t>(count));
        takeReports(pending, [&](const BusReport& report) {
            // A silent bus that answered since is taken as answering.
            if (!findings.of(report.bus) || report.answer == BusAnswer::answers)
                findings.of(report.bus) = report;
        });
    }
    return findings;
}

bool answers(const std::optional<BusReport>& report) {
    return report && report->answer == BusAnswer::answers;
}

// One line on the host's log for a bus that is there and hidden.
void sayHidden(const char* bus, const std::optional<BusReport>& report, const char* meaning) {
    if (!report || report->answer != BusAnswer::silent) return;
    std::fprintf(
        stderr, "zelvane-editor: %s%s%s did not answer within %lld s: %s\n", bus,
        report->address.empty() ? "" : " at ", report->address.c_str(),
        static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(kAnswerWithin).count()),
        meaning);
}

// The probe, still waiting for an accessibility bus that took the connection.
struct LateAccessibility {
    const GtkRuntime& gtk;
    pid_t probe;
    int from;
    std::string pending;
};

void reap(pid_t probe) {
    kill(probe, SIGKILL);
    while (waitpid(probe, nullptr, 0) < 0 && errno == EINTR) {
    }
}

// On the main loop, once GTK has started: the bridge comes on as the bus
// answers, as it did when GTK itself waited for it.
gboolean onLateReport(gint, GIOCondition, gpointer data) {
    auto* late = static_cast<LateAccessibility*>(data);
    char buffer[512];
    const ssize_t count = read(late->from, buffer, sizeof buffer);
    if (count > 0) {
        late->pending.append(buffer, static_cast<std::size_t>(count));
        takeReports(late->pending, [late](const BusReport& report) {
            if (report.bus != Bus::accessibility || report.answer != BusAnswer::answers) return;
            noBridge[sizeof noBridge - 2] = '0';
            if (late->gtk.atk_bridge_adaptor_init(nullptr, nullptr) == 0)
                std::fprintf(stderr,
                             "zelvane-editor: the accessibility bus at %s answered: accessibility is on\n",
                             report.address.c_str());
        });
        return G_SOURCE_CONTINUE;
    }
    if (count < 0 && errno == EINTR) return G_SOURCE_CONTINUE;
    close(late->from);
    reap(late->probe);
    delete late;
    return G_SOURCE_REMOVE;
}

} // namespace

void settleBuses(const GtkRuntime& gtk) {
    const BusAddresses addresses = busAddresses(gtk);
    int channel[2];
    if (pipe2(channel, O_CLOEXEC) != 0) channel[0] = channel[1] = -1;
    const pid_t editor = getpid();
    const pid_t probe = channel[0] < 0 ? -1 : fork();
    if (probe == 0) {
        close(channel[0]);
        // It never outlives the editor, whose main thread forked it.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != editor) _exit(0);
        prctl(PR_SET_NAME, "zelvane-buses");
        probeBuses(gtk, addresses, channel[1]);
    }
    if (channel[1] >= 0) close(channel[1]);
    std::string pending;
    Findings found;
    if (probe > 0) found = firstReports(channel[0], addresses.session.has_value(), pending);

    // Set once the probe has told all it could in its time, before WebKit
    // (whose loading starts a thread) is loaded.
    // The bus that answered, by the address found for it: no library
    // launches dbus-launch again to find it.
    setenv("DBUS_SESSION_BUS_ADDRESS", answers(found.session) ? addresses.session->c_str() : kNoBus, 1);
    sayHidden("the session bus", found.session, "GTK and WebKit go without it");

    const bool late = found.accessibility && found.accessibility->answer == BusAnswer::silent &&
                      !found.accessibility->address.empty() && std::getenv("NO_AT_BRIDGE") == nullptr;
    if (answers(found.accessibility) || late) {
        // GTK's accessibility bridge and WebKit take it before they ask.
        setenv("AT_SPI_BUS_ADDRESS", found.accessibility->address.c_str(), 1);
    } else {
        setenv("AT_SPI_BUS_ADDRESS", kNoBus, 1);
    }
    if (!answers(found.accessibility)) {
        // GTK's accessibility bridge stays off, until a late bus answers.
        putenv(noBridge);
        // WebKit's pages connect to no accessibility bus, and WebKit does
        // not ask the session bus for one: it takes any address named here.
        setenv("WEBKIT_A11Y_BUS_ADDRESS", "", 1);
    }
    if (found.accessibility && found.accessibility->address.empty()) {
        sayHidden("the session bus's accessibility launcher", found.accessibility,
                  "accessibility stays off in this editor");
    } else {
        sayHidden("the accessibility bus", found.accessibility,
                  late ? "accessibility comes on when it does" : "accessibility stays off in this editor");
    }

    if (!answers(found.system)) setenv("DBUS_SYSTEM_BUS_ADDRESS", kNoBus, 1);
    sayHidden("the system bus", found.system, "GTK and WebKit go without it");

    if (late) {
        gtk.g_unix_fd_add(channel[0], static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), &onLateReport,
                          new LateAccessibility{gtk, probe, channel[0], std::move(pending)});
        return;
    }
    if (channel[0] >= 0) close(channel[0]);
    if (probe > 0) reap(probe);
}

} // namespace zelvane::platform

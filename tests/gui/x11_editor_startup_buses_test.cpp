// The D-Bus buses the editor's process finds for GTK and WebKit: none
// autolaunched where the display offers none, a bus that never answers
// hidden from them at the cost of a bounded wait and a line on the host's
// standard error, and buses that answer kept, late or at once.
#include "editor_process/machine_id.h"
#include "tests/gui/x11_test_editor.h"
#include "tests/support/process_census.h"
#include "tests/support/standard_error_capture.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace zelvane {
namespace {

using platform::machineId;
using test::kPageAnswer;
using test::ShownEditor;

// An environment variable set, or unset, for this object's life; as it was
// after.
class ScopedVariable {
public:
    ScopedVariable(const char* variableName, const std::optional<std::string>& value) : name(variableName) {
        if (const char* was = std::getenv(name)) before = was;
        if (value) {
            setenv(name, value->c_str(), 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedVariable() {
        if (before) {
            setenv(name, before->c_str(), 1);
        } else {
            unsetenv(name);
        }
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name;
    std::optional<std::string> before;
};

// The processes that serve a session bus and accessibility: autolaunched
// for a program, they belong to none and outlive it.
const std::vector<std::string> kSessionBusProcesses = {"dbus-launch", "dbus-daemon", "at-spi-bus-laun",
                                                       "at-spi2-registr"};

// Whether a session bus other than the environment's is offered, which the
// editor then rightly uses: systemd's user bus (a socket in the user's
// runtime folder), or one autolaunched on the display before, which
// dbus-launch announces through a selection named after the user and the
// machine.
bool aSessionBusIsOffered() {
    const char* runtimeFolder = std::getenv("XDG_RUNTIME_DIR");
    struct stat bus {};
    if (runtimeFolder != nullptr && *runtimeFolder != '\0' &&
        stat((std::string(runtimeFolder) + "/bus").c_str(), &bus) == 0 && S_ISSOCK(bus.st_mode))
        return true;
    const std::string machine = machineId();
    const passwd* user = getpwuid(getuid());
    if (machine.empty() || user == nullptr) return false;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    const std::string selection = std::string("_DBUS_SESSION_BUS_SELECTION_") + user->pw_name + "_" + machine;
    const Atom atom = XInternAtom(display, selection.c_str(), True);
    const bool owned = atom != None && XGetSelectionOwner(display, atom) != None;
    XCloseDisplay(display);
    return owned;
}

// On a display that offers no session bus (no DBUS_SESSION_BUS_ADDRESS, as
// under Xvfb or a bare startx session), opening and closing an editor leaves
// no process behind: GLib would autolaunch a bus through dbus-launch, and
// the accessibility services on it, that nothing ends.
TEST(X11EditorProcess, StartsNoSessionBusWhereTheDisplayOffersNone) {
    if (access("/usr/bin/dbus-launch", X_OK) != 0)
        GTEST_SKIP() << "without dbus-launch (Debian's dbus-x11) no session bus can be autolaunched";
    const char* display = std::getenv("DISPLAY");
    ASSERT_NE(display, nullptr);
    const ScopedVariable noBusNamed("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
    if (aSessionBusIsOffered()) GTEST_SKIP() << "a session bus is offered here, which the editor uses";
    const unsigned long long since = test::ticksSinceBoot();
    {
        ShownEditor shown("octaver");
        EXPECT_TRUE(shown.ready());
        shown.editor.close();
    }
    EXPECT_TRUE(test::childProcessesGoneWithin(kPageAnswer));
    const std::vector<std::string> left = test::processesOnDisplay(display, kSessionBusProcesses, since);
    EXPECT_TRUE(left.empty()) << "left on " << display << ": " << ::testing::PrintToString(left);
}

// A bus that takes every connection and never says a word, as a stopped or
// hung dbus-daemon does: a listening socket nobody accepts on, in a folder
// of its own.
class SilentBus {
public:
    SilentBus() {
        char made[] = "/tmp/zelvane-silent-bus-XXXXXX";
        if (mkdtemp(made) == nullptr) return;
        folder = made;
        path = folder + "/bus";
        listening = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un name{};
        name.sun_family = AF_UNIX;
        std::strncpy(name.sun_path, path.c_str(), sizeof name.sun_path - 1);
        if (listening >= 0 && (bind(listening, reinterpret_cast<const sockaddr*>(&name), sizeof name) != 0 ||
                               listen(listening, 64) != 0)) {
            close(listening);
            listening = -1;
        }
    }
    ~SilentBus() {
        if (listening >= 0) close(listening);
        if (!folder.empty()) {
            unlink(path.c_str());
            rmdir(folder.c_str());
        }
    }
    SilentBus(const SilentBus&) = delete;
    SilentBus& operator=(const SilentBus&) = delete;

    bool listens() const { return listening >= 0; }
    std::string address() const { return "unix:path=" + path; }

private:
    std::string folder;
    std::string path;
    int listening = -1;
};

// A bus the display announces while this object lives, on a connection of
// its own: one autolaunched there, as dbus-launch announces it (a window of
// its own that holds the bus's address owns a selection named after the
// user and the machine), or an accessibility bus, as at-spi-bus-launcher
// announces it (AT_SPI_BUS on the root window, given back as it was after).
class AnnouncedBus {
public:
    enum class Kind { session, accessibility };

    AnnouncedBus(Kind kind, const std::string& address) : display(XOpenDisplay(nullptr)) {
        if (display == nullptr) return;
        const auto* text = reinterpret_cast<const unsigned char*>(address.c_str());
        const int length = static_cast<int>(address.size());
        if (kind == Kind::session) {
            const std::string machine = machineId();
            const passwd* user = getpwuid(getuid());
            if (machine.empty() || user == nullptr) return;
            owner = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
            XChangeProperty(display, owner, XInternAtom(display, "_DBUS_SESSION_BUS_ADDRESS", False),
                            XA_STRING, 8, PropModeReplace, text, length);
            const std::string name =
                std::string("_DBUS_SESSION_BUS_SELECTION_") + user->pw_name + "_" + machine;
            const Atom selection = XInternAtom(display, name.c_str(), False);
            XSetSelectionOwner(display, selection, owner, CurrentTime);
            announced = XGetSelectionOwner(display, selection) == owner;
            return;
        }
        rootProperty = XInternAtom(display, "AT_SPI_BUS", False);
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, DefaultRootWindow(display), rootProperty, 0, 1024, False, XA_STRING,
                               &type, &format, &count, &after, &data) == Success &&
            type == XA_STRING && format == 8)
            before.emplace(reinterpret_cast<const char*>(data), count);
        if (data != nullptr) XFree(data);
        XChangeProperty(display, DefaultRootWindow(display), rootProperty, XA_STRING, 8, PropModeReplace,
                        text, length);
        XSync(display, False);
        announced = true;
    }
    ~AnnouncedBus() {
        if (display == nullptr) return;
        if (owner != None) XDestroyWindow(display, owner);
        if (rootProperty != None && before) {
            XChangeProperty(display, DefaultRootWindow(display), rootProperty, XA_STRING, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(before->data()),
                            static_cast<int>(before->size()));
        } else if (rootProperty != None) {
            XDeleteProperty(display, DefaultRootWindow(display), rootProperty);
        }
        XCloseDisplay(display);
    }
    AnnouncedBus(const AnnouncedBus&) = delete;
    AnnouncedBus& operator=(const AnnouncedBus&) = delete;

    bool isAnnounced() const { return announced; }

private:
    Display* display;
    Window owner = None;
    Atom rootProperty = None;
    std::optional<std::string> before;
    bool announced = false;
};

// Where the editor finds a bus that never answers.
enum class SilentBusPlace { sessionBusNamed, sessionBusAnnounced, accessibilityBusAnnounced, systemBusNamed };

struct SilentBusCase {
    const char* name;
    SilentBusPlace place;
    // As the editor names it on the host's standard error.
    const char* bus;
};

const SilentBusCase kSilentBusCases[] = {
    {"SessionBusTheHostNames", SilentBusPlace::sessionBusNamed, "session bus"},
    {"SessionBusTheDisplayAnnounces", SilentBusPlace::sessionBusAnnounced, "session bus"},
    {"AccessibilityBusTheDisplayAnnounces", SilentBusPlace::accessibilityBusAnnounced, "accessibility bus"},
    {"SystemBusTheHostNames", SilentBusPlace::systemBusNamed, "system bus"},
};

class X11EditorSilentBus : public ::testing::TestWithParam<SilentBusCase> {};

// A bus that takes the editor's connections and never answers costs its
// page a bounded wait (GTK's accessibility bridge and WebKit wait 25 s for
// each call on such a bus before the page, and for ever for its greeting),
// and the host's log says which bus is hidden and why.
TEST_P(X11EditorSilentBus, TheEditorOpensItsPageAllTheSame) {
    SilentBus bus;
    ASSERT_TRUE(bus.listens());
    std::optional<ScopedVariable> variable;
    std::optional<AnnouncedBus> announced;
    switch (GetParam().place) {
    case SilentBusPlace::sessionBusNamed:
        variable.emplace("DBUS_SESSION_BUS_ADDRESS", bus.address());
        break;
    case SilentBusPlace::systemBusNamed:
        variable.emplace("DBUS_SYSTEM_BUS_ADDRESS", bus.address());
        break;
    case SilentBusPlace::sessionBusAnnounced:
        variable.emplace("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
        if (aSessionBusIsOffered()) GTEST_SKIP() << "a session bus is offered here, which the editor uses";
        if (machineId().empty()) GTEST_SKIP() << "without a machine id no bus is announced on the display";
        announced.emplace(AnnouncedBus::Kind::session, bus.address());
        break;
    case SilentBusPlace::accessibilityBusAnnounced:
        announced.emplace(AnnouncedBus::Kind::accessibility, bus.address());
        break;
    }
    if (announced) {
        ASSERT_TRUE(announced->isAnnounced());
    }
    const test::StandardErrorCapture errors;
    ShownEditor shown("octaver");
    EXPECT_TRUE(shown.ready());
    shown.editor.close();
    const std::string said =
        std::string("the ") + GetParam().bus + " at " + bus.address() + " did not answer";
    EXPECT_NE(errors.text().find(said), std::string::npos) << errors.text();
}

INSTANTIATE_TEST_SUITE_P(Buses, X11EditorSilentBus, ::testing::ValuesIn(kSilentBusCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// A dbus-daemon of the test's own, in a folder of its own. It serves no
// services, so nothing is started through it that could outlive the test.
class RunningBus {
public:
    RunningBus() {
        char made[] = "/tmp/zelvane-bus-XXXXXX";
        if (mkdtemp(made) == nullptr) return;
        folder = made;
        std::ofstream(folder + "/bus.conf")
            << "<busconfig><type>session</type><listen>unix:path=" << folder << "/bus</listen>"
            << "<auth>EXTERNAL</auth><policy context=\"default\">"
            << "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
            << "<allow own=\"*\"/></policy></busconfig>\n";
        std::string config = "--config-file=" + folder + "/bus.conf";
        char name[] = "dbus-daemon";
        char noFork[] = "--nofork";
        char* arguments[] = {name, noFork, config.data(), nullptr};
        // Its warnings (it cannot raise its descriptor limit) are not the editor's.
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init(&quiet);
        posix_spawn_file_actions_addopen(&quiet, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        if (posix_spawn(&daemon, "/usr/bin/dbus-daemon", &quiet, nullptr, arguments, environ) != 0)
            daemon = -1;
        posix_spawn_file_actions_destroy(&quiet);
        struct stat socket {};
        for (int tries = 0; daemon > 0 && tries < 1000 && !listening; ++tries) {
            listening = stat((folder + "/bus").c_str(), &socket) == 0 && S_ISSOCK(socket.st_mode);
            if (!listening) usleep(10'000);
        }
    }
    ~RunningBus() {
        if (daemon > 0) {
            kill(daemon, SIGKILL);
            waitpid(daemon, nullptr, 0);
        }
        if (folder.empty()) return;
        unlink((folder + "/bus").c_str());
        unlink((folder + "/bus.conf").c_str());
        rmdir(folder.c_str());
    }
    RunningBus(const RunningBus&) = delete;
    RunningBus& operator=(const RunningBus&) = delete;

    bool runs() const { return listening; }
    std::string address() const { return "unix:path=" + folder + "/bus"; }
    pid_t pid() const { return daemon; }

private:
    std::string folder;
    pid_t daemon = -1;
    bool listening = false;
};

// The lines dbus-send prints for a call of the bus itself, without arguments
// or with one string.
std::vector<std::string> askBus(const std::string& address, const std::string& method,
                                const std::string& argument = "") {
    const std::string command = "dbus-send --bus=" + address +
                                " --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "
                                "org.freedesktop.DBus." +
                                method + (argument.empty() ? "" : " string:" + argument) + " 2>/dev/null";
    std::vector<std::string> lines;
    FILE* output = popen(command.c_str(), "r");
    if (output == nullptr) return lines;
    char line[512];
    while (std::fgets(line, sizeof line, output) != nullptr) lines.emplace_back(line);
    pclose(output);
    return lines;
}

// The processes connected to the bus at `address`.
std::vector<pid_t> busClients(const std::string& address) {
    std::vector<pid_t> clients;
    for (const std::string& line : askBus(address, "ListNames")) {
        const std::size_t name = line.find("string \":");
        if (name == std::string::npos) continue;
        const std::string unique = line.substr(name + 8, line.find('"', name + 8) - name - 8);
        for (const std::string& reply : askBus(address, "GetConnectionUnixProcessID", unique)) {
            const std::size_t number = reply.find("uint32 ");
            if (number != std::string::npos) clients.push_back(std::atoi(reply.c_str() + number + 7));
        }
    }
    return clients;
}

std::string processName(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(file, name);
    return name;
}

// The value of `name` in the environment `pid` started with.
std::string environmentValue(pid_t pid, const std::string& name) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/environ");
    std::string entry;
    while (std::getline(file, entry, '\0')) {
        if (entry.starts_with(name + "=")) return entry.substr(name.size() + 1);
    }
    return {};
}

// The one editor's process, and the page's: WebKit's web process, a child of it.
struct EditorProcesses {
    pid_t editor = 0;
    pid_t page = 0;
};

EditorProcesses editorProcesses() {
    EditorProcesses processes;
    for (const pid_t child : test::childProcesses()) {
        if (processName(child) == "zelvane-editor") processes.editor = child;
    }
    if (processes.editor == 0) return processes;
    for (const pid_t child : test::childProcesses(processes.editor)) {
        if (processName(child).starts_with("WebKitWebProc")) processes.page = child;
    }
    return processes;
}

// Waits until every one of `processes` is connected to the bus at `address`.
bool onTheBusWithin(ShownEditor& shown, const std::string& address, const std::vector<pid_t>& processes) {
    return test::runHostLoop({shown.editor.hosted()}, kPageAnswer, [&] {
        const std::vector<pid_t> clients = busClients(address);
        return std::all_of(processes.begin(), processes.end(), [&](pid_t process) {
            return std::find(clients.begin(), clients.end(), process) != clients.end();
        });
    });
}

// A session bus and an accessibility bus that answer are kept: GTK's
// accessibility bridge puts the editor on the accessibility bus, and WebKit
// its page's process.
TEST(X11EditorBuses, AnsweringBusesAreKeptAndThePageIsOnTheAccessibilityBus) {
    RunningBus session;
    RunningBus accessibility;
    ASSERT_TRUE(session.runs());
    ASSERT_TRUE(accessibility.runs());
    const ScopedVariable sessionNamed("DBUS_SESSION_BUS_ADDRESS", session.address());
    const AnnouncedBus announced(AnnouncedBus::Kind::accessibility, accessibility.address());
    ASSERT_TRUE(announced.isAnnounced());
    const test::StandardErrorCapture errors;
    ShownEditor shown("octaver");
    ASSERT_TRUE(shown.ready());
    const EditorProcesses processes = editorProcesses();
    ASSERT_NE(processes.editor, 0);
    ASSERT_NE(processes.page, 0) << "WebKit started no web process";
    EXPECT_TRUE(onTheBusWithin(shown, accessibility.address(), {processes.editor, processes.page}))
        << "on the accessibility bus: " << ::testing::PrintToString(busClients(accessibility.address()))
        << "; the editor is " << processes.editor << ", its page " << processes.page;
    // The page's process inherits the editor's environment as it settled.
    EXPECT_EQ(environmentValue(processes.page, "DBUS_SESSION_BUS_ADDRESS"), session.address());
    shown.editor.close();
    EXPECT_EQ(errors.text().find("did not answer"), std::string::npos) << errors.text();
}

// An accessibility bus that is stopped as the editor starts, as a busy or
// debugged one may be, does not hold the page, and GTK's accessibility
// bridge comes on once it answers, as it did when GTK waited for it.
TEST(X11EditorBuses, AnAccessibilityBusThatAnswersLateComesOn) {
    RunningBus accessibility;
    ASSERT_TRUE(accessibility.runs());
    const AnnouncedBus announced(AnnouncedBus::Kind::accessibility, accessibility.address());
    ASSERT_TRUE(announced.isAnnounced());
    ASSERT_EQ(kill(accessibility.pid(), SIGSTOP), 0);
    const test::StandardErrorCapture errors;
    ShownEditor shown("octaver");
    ASSERT_EQ(kill(accessibility.pid(), SIGCONT), 0);
    ASSERT_TRUE(shown.ready());
    const EditorProcesses processes = editorProcesses();
    ASSERT_NE(processes.editor, 0);
    EXPECT_TRUE(onTheBusWithin(shown, accessibility.address(), {processes.editor}))
        << "on the accessibility bus: " << ::testing::PrintToString(busClients(accessibility.address()))
        << "; the editor is " << processes.editor;
    shown.editor.close();
    const std::string said = "the accessibility bus at " + accessibility.address() + " did not answer";
    EXPECT_NE(errors.text().find(said), std::string::npos) << errors.text();
}

} // namespace
} // namespace zelvane

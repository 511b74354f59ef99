/*
 * Runs xsettingsd so the X display's settings carry a window scaling factor for tests. The
 * constructor makes a temporary folder, writes the config there, starts the daemon with its output
 * discarded, and polls until the screen's settings selection has an owner. setScale rewrites the
 * file and signals a reload. stop terminates and reaps the daemon, waits until the selection has
 * no owner, and removes the folder. A pid of -1 marks that no daemon is running.
 */
#include "tests/gui/scaled_display/xsettings_daemon.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace zelvane::test {
namespace {

// Whether the display's settings have a manager, as GDK asks when it starts;
// waits up to ten seconds for it to become `serving`.
bool waitUntilServed(bool serving) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    // The selection is per screen, e.g. screen 0 gives "_XSETTINGS_S0".
    const std::string selection = "_XSETTINGS_S" + std::to_string(DefaultScreen(display));
    const Atom atom = XInternAtom(display, selection.c_str(), False);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool served = false;
    while (true) {
        served = XGetSelectionOwner(display, atom) != None;
        // The check comes before the sleep, so a state already reached returns at once; past the
        // deadline, the last poll decides the result.
        if (served == serving || std::chrono::steady_clock::now() >= end) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    XCloseDisplay(display);
    return served == serving;
}

} // namespace

XsettingsDaemon::XsettingsDaemon(int scale) {
    char pattern[] = "/tmp/zelvane-xsettings-XXXXXX";
    // mkdtemp rewrites the XXXXXX in pattern in place, so folder receives the created name.
    if (mkdtemp(pattern) == nullptr) throw std::runtime_error("no folder for xsettingsd's settings");
    folder = pattern;
    settingsPath = folder + "/xsettingsd.conf";
    writeSettings(scale);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    char program[] = "xsettingsd";
    char option[] = "-c";
    char* arguments[] = {program, option, settingsPath.data(), nullptr};
    const int refused = posix_spawnp(&pid, program, &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (refused != 0) {
        pid = -1;
        std::filesystem::remove_all(folder);
        throw std::runtime_error("xsettingsd did not start");
    }
    if (!waitUntilServed(true)) {
        // A throwing constructor never reaches the destructor, so the started child and the folder
        // are cleaned up here.
        stop();
        throw std::runtime_error("xsettingsd never served the display's settings");
    }
}

XsettingsDaemon::~XsettingsDaemon() { stop(); }

void XsettingsDaemon::stop() {
    if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        pid = -1;
        // Waiting until the selection loses its owner lets a later daemon on this display start
        // cleanly.
        waitUntilServed(false);
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

void XsettingsDaemon::setScale(int scale) {
    writeSettings(scale);
    // Writing first means xsettingsd rereads the new scale when SIGHUP arrives.
    kill(pid, SIGHUP);
}

void XsettingsDaemon::writeSettings(int scale) const {
    // The temporary stream truncates the file and flushes it at the end of this statement.
    std::ofstream(settingsPath) << "Gdk/WindowScalingFactor " << scale << "\n";
}

} // namespace zelvane::test

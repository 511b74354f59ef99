#if defined(__linux__)

#include "tests/support/process_census.h"

#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace zelvane::test {

std::vector<pid_t> childProcesses(pid_t parentOf) {
    const pid_t wanted = parentOf != 0 ? parentOf : getpid();
    std::vector<pid_t> children;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        // pid (name) state parent ...: the name may hold spaces, the last ')' ends it.
        const std::size_t end = line.rfind(')');
        if (end == std::string::npos) continue;
        std::istringstream rest(line.substr(end + 1));
        std::string state;
        pid_t parent = 0;
        rest >> state >> parent;
        if (parent == wanted) children.push_back(static_cast<pid_t>(std::stoi(line)));
    }
    return children;
}

bool processAlive(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    const std::size_t end = line.rfind(')');
    if (end == std::string::npos || end + 2 >= line.size()) return false;
    const char state = line[end + 2];
    return state != 'Z' && state != 'X';
}

bool childProcessesGoneWithin(std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!childProcesses().empty()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

unsigned long long processStartTime(pid_t pid) {
    std::ifstream stat(pid != 0 ? "/proc/" + std::to_string(pid) + "/stat" : std::string("/proc/self/stat"));
    std::string line;
    if (!std::getline(stat, line)) return 0;
    const std::size_t end = line.rfind(')');
    if (end == std::string::npos) return 0;
    // The fields after the name begin with the third, the state; the start
    // time is the 22nd.
    std::istringstream rest(line.substr(end + 1));
    std::string field;
    for (int index = 3; index < 22 && rest >> field; ++index) {
    }
    unsigned long long started = 0;
    rest >> started;
    return started;
}

unsigned long long ticksSinceBoot() {
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    const auto ticksPerSecond = static_cast<unsigned long long>(sysconf(_SC_CLK_TCK));
    return static_cast<unsigned long long>(now.tv_sec) * ticksPerSecond +
           static_cast<unsigned long long>(now.tv_nsec) * ticksPerSecond / 1'000'000'000ULL;
}

std::vector<std::string> processesOnDisplay(const std::string& display, const std::vector<std::string>& names,
                                            unsigned long long since) {
    std::vector<std::string> found;
    const std::string wanted = "DISPLAY=" + display;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string id = entry.path().filename().string();
        if (id.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        if (!std::getline(comm, name) || std::find(names.begin(), names.end(), name) == names.end()) continue;
        const pid_t pid = static_cast<pid_t>(std::stoi(id));
        if (processStartTime(pid) < since) continue;
        // Another user's, or gone meanwhile: unreadable, and none of ours.
        std::ifstream environment(entry.path() / "environ");
        std::string variable;
        while (std::getline(environment, variable, '\0')) {
            if (variable == wanted) {
                found.push_back(id + " " + name);
                break;
            }
        }
    }
    return found;
}

bool mapsFileNamed(std::string_view name) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        if (line.find(name) != std::string::npos) return true;
    }
    return false;
}

namespace {

std::vector<pid_t> threadIds() {
    std::vector<pid_t> threads;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        threads.push_back(static_cast<pid_t>(std::stoi(entry.path().filename().string())));
    return threads;
}

std::string blockedSignalsIn(const std::string& statusPath) {
    std::ifstream status(statusPath);
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("SigBlk:")) return line.substr(line.find_first_not_of(" \t", 7));
    }
    return {};
}

} // namespace

std::vector<pid_t> threadsStartedBy(const std::function<void()>& start) {
    const std::vector<pid_t> before = threadIds();
    start();
    std::vector<pid_t> started = threadIds();
    std::erase_if(started, [&](pid_t thread) {
        return std::find(before.begin(), before.end(), thread) != before.end();
    });
    return started;
}

bool threadPollsWithin(pid_t thread, std::chrono::milliseconds limit) {
    const std::string syscallPath = "/proc/self/task/" + std::to_string(thread) + "/syscall";
    const auto until = std::chrono::steady_clock::now() + limit;
    while (true) {
        // The call's number first, or "running".
        long call = -1;
        std::ifstream(syscallPath) >> call;
        if (call == SYS_poll || call == SYS_ppoll) return true;
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

std::string blockedSignals(pid_t thread) {
    // glibc starts every thread with all signals blocked, its own two
    // (SIGCANCEL and SIGSETXID, signals 32 and 33) too, and only then sets the
    // mask the thread was created with. A running thread can never block
    // those two, so a mask that holds them is read again until the start is
    // done.
    const std::string statusPath = "/proc/self/task/" + std::to_string(thread) + "/status";
    constexpr std::uint64_t glibcsOwnSignals = std::uint64_t{3} << 31;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (true) {
        const std::string shown = blockedSignalsIn(statusPath);
        if (shown.empty() || (std::stoull(shown, nullptr, 16) & glibcsOwnSignals) != glibcsOwnSignals ||
            std::chrono::steady_clock::now() > until)
            return shown;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

std::string everyBlockableSignal() {
    std::string shown;
    std::thread([&] {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, nullptr);
        shown = blockedSignalsIn("/proc/thread-self/status");
    }).join();
    return shown;
}

} // namespace zelvane::test

#endif

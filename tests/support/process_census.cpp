#if defined(__linux__)

#include "tests/support/process_census.h"

#include <unistd.h>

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

bool mapsFileNamed(std::string_view name) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        if (line.find(name) != std::string::npos) return true;
    }
    return false;
}

} // namespace zelvane::test

#endif

#if defined(__linux__)

#include "tests/support/process_cpu.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace zelvane::test {

namespace {

// A process's /proc stat line: its name, and the fields after it.
bool readStat(pid_t pid, std::string& name, std::istringstream& rest) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    // pid (name) state parent ...: the name may hold spaces, the last ')' ends it.
    const std::size_t open = line.find('(');
    const std::size_t close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) return false;
    name = line.substr(open + 1, close - open - 1);
    rest.str(line.substr(close + 1));
    return true;
}

} // namespace

std::vector<pid_t> descendantProcesses(pid_t pid) {
    std::multimap<pid_t, pid_t> childrenOf;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string file = entry.path().filename().string();
        if (file.find_first_not_of("0123456789") != std::string::npos) continue;
        const auto process = static_cast<pid_t>(std::stoi(file));
        std::string name;
        std::istringstream rest;
        if (!readStat(process, name, rest)) continue;
        std::string state;
        pid_t parent = 0;
        rest >> state >> parent;
        childrenOf.emplace(parent, process);
    }
    std::vector<pid_t> found;
    std::vector<pid_t> pending{pid};
    while (!pending.empty()) {
        const pid_t next = pending.back();
        pending.pop_back();
        const auto [first, last] = childrenOf.equal_range(next);
        for (auto at = first; at != last; ++at) {
            found.push_back(at->second);
            pending.push_back(at->second);
        }
    }
    return found;
}

ProcessTime processTime(pid_t pid) {
    ProcessTime time{.pid = pid, .name = {}, .seconds = 0.0};
    std::istringstream rest;
    if (!readStat(pid, time.name, rest)) return time;
    // After the name: state, then fields 4 to 13, then user and system time in clock ticks.
    std::string field;
    for (int skipped = 0; skipped < 11; ++skipped) rest >> field;
    unsigned long long user = 0;
    unsigned long long system = 0;
    rest >> user >> system;
    time.seconds = static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
    return time;
}

} // namespace zelvane::test

#endif

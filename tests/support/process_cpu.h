#pragma once

#if defined(__linux__)

#include <sys/types.h>

#include <string>
#include <vector>

namespace zelvane::test {

// The processes below `pid` in the process tree, children first.
std::vector<pid_t> descendantProcesses(pid_t pid);

// What one process is called (its command name) and the processor time it
// has used, user and system, in seconds; an ended process has none.
struct ProcessTime {
    pid_t pid = 0;
    std::string name;
    double seconds = 0.0;
};
ProcessTime processTime(pid_t pid);

} // namespace zelvane::test

#endif

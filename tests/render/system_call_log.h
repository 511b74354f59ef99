#pragma once

#include <string>
#include <vector>

namespace zelvane::test {

// close, fsync and rename as this process calls them (its libraries too),
// recorded while a SystemCallLog lives: the test binary defines the three
// calls itself and hands each on to the C library's.
struct SystemCall {
    std::string name;        // "close", "fsync" or "rename"
    int descriptor = -1;     // close, fsync
    std::string path;        // fsync: the file's path; rename: from
    std::string destination; // rename: to
};

class SystemCallLog {
public:
    SystemCallLog();
    ~SystemCallLog();
    SystemCallLog(const SystemCallLog&) = delete;
    SystemCallLog& operator=(const SystemCallLog&) = delete;

    // The calls so far, in order.
    std::vector<SystemCall> calls() const;
};

} // namespace zelvane::test

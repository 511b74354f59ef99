#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace zelvane::test {

// open, close, fsync and rename as this process calls them (its libraries
// too), recorded while a SystemCallLog lives: the test binary defines the
// four calls itself and hands each on to the C library's.
struct SystemCall {
    std::string name;        // "open", "close", "fsync" or "rename"
    int descriptor = -1;     // close, fsync
    std::string path;        // open: the path; fsync: the file's path; rename: from
    std::string destination; // rename: to
    mode_t mode = 0;         // open that creates a file: the mode asked for, before the umask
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

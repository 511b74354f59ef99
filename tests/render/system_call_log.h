#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace zelvane::test {

// open, close, fsync, rename and fsetxattr as this process calls them (its
// libraries too), recorded while a SystemCallLog lives: the test binary
// defines the five calls itself and hands each on to the C library's, or
// fails it where the log says so.
struct SystemCall {
    std::string name;        // "open", "close", "fsync", "rename" or "fsetxattr"
    int descriptor = -1;     // close, fsync, fsetxattr
    std::string path;        // open: the path; fsync, fsetxattr: the file's path; rename: from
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

    // Makes every later call of fsetxattr fail with `error` (a file system
    // that refuses an attribute) while this log lives.
    void failSettingAttributes(int error);
};

} // namespace zelvane::test

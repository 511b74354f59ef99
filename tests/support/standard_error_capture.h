#pragma once

#if defined(__linux__)

#include <string>

namespace zelvane::test {

// What this process and every process started while it lives write to
// standard error, kept in a file of its own instead: a child inherits the
// descriptor as it is when the child starts. Standard error is given back
// when it is destroyed. Main thread.
class StandardErrorCapture {
public:
    // Throws std::runtime_error when no file can be made.
    StandardErrorCapture();
    ~StandardErrorCapture();
    StandardErrorCapture(const StandardErrorCapture&) = delete;
    StandardErrorCapture& operator=(const StandardErrorCapture&) = delete;

    // Everything written so far; what children still running write later
    // comes in a later call.
    std::string text() const;

private:
    int file = -1;
    int saved = -1;
};

} // namespace zelvane::test

#endif

#if defined(__linux__)

#include "tests/support/standard_error_capture.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>

namespace zelvane::test {

StandardErrorCapture::StandardErrorCapture() {
    file = open("/tmp", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    saved = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    if (file < 0 || saved < 0) {
        if (file >= 0) close(file);
        if (saved >= 0) close(saved);
        throw std::runtime_error("no file for standard error");
    }
    std::fflush(stderr);
    dup2(file, STDERR_FILENO);
}

StandardErrorCapture::~StandardErrorCapture() {
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    close(file);
}

std::string StandardErrorCapture::text() const {
    std::fflush(stderr);
    std::string written;
    char buffer[4096];
    off_t at = 0;
    while (true) {
        const ssize_t read = pread(file, buffer, sizeof buffer, at);
        if (read < 0 && errno == EINTR) continue;
        if (read <= 0) break;
        written.append(buffer, static_cast<std::size_t>(read));
        at += read;
    }
    return written;
}

} // namespace zelvane::test

#endif

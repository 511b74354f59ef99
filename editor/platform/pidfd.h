#pragma once

#if defined(__linux__)

#include <signal.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

namespace zelvane::platform {

// pidfd calls as raw system calls: glibc 2.36's <sys/pidfd.h> declares its
// wrappers without C linkage, so C++ cannot link them.

// A descriptor naming process `pid` (close-on-exec); -1 when there is none.
inline int pidfdOpen(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }

// Sends `signal` to the process `pidfd` names, which may have ended (the
// call then fails), but never to another that took its id.
inline int pidfdSendSignal(int pidfd, int signal) {
    return static_cast<int>(syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0));
}

} // namespace zelvane::platform

#endif

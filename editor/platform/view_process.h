#pragma once

#if defined(__linux__)

#include <sys/types.h>

#include <optional>

namespace zelvane::platform {

// A started editor process: the plug-in's end of its socket (non-blocking,
// close-on-exec) and its process id, to be ended with endViewProcess.
struct ViewProcess {
    int socket = -1;
    pid_t pid = -1;
};

// Starts the editor's own program from the image this library carries,
// through an anonymous memory file, with the socket's other end as its
// descriptor 3, nothing else of the host's but standard output and error,
// the environment it needs (display, locale, GL and WebKit settings) and
// every signal at its default. Never forks the host without exec. Empty
// when it cannot start. Main thread.
std::optional<ViewProcess> startViewProcess();

// Closes the socket, ends the process and reaps it, so no zombie is left.
// Leaves the host's signal dispositions alone: a host that ignores SIGCHLD
// has its children reaped by the system, and the wait finds none.
void endViewProcess(ViewProcess& process) noexcept;

} // namespace zelvane::platform

#endif

#pragma once

#if defined(__linux__)

#include <sys/types.h>

#include <optional>
#include <string>

namespace zelvane::platform {

// A started editor process: the plug-in's end of its socket (non-blocking,
// close-on-exec), its process id, which is also the id of the process group
// it leads with WebKit's processes, and a pidfd that names it as long as the
// descriptor is open, to be ended with endViewProcess.
struct ViewProcess {
    int socket = -1;
    pid_t pid = -1;
    int pidfd = -1;
};

// Starts the editor's own program from the image this library carries,
// through an anonymous memory file, with the socket's other end as its
// descriptor 3, nothing else of the host's but standard output and error,
// the environment it needs (display, locale, GL and WebKit's drawing
// settings), every signal at its default and a process group of its own.
// Never forks the host without exec. Empty when it cannot start; where the
// system refuses what the editor needs, `whyNot` (if given) gets a sentence
// saying so for the host's log. Main thread.
std::optional<ViewProcess> startViewProcess(std::string* whyNot = nullptr);

// Closes the socket and kills the process with WebKit's processes; the
// process is reaped later, by processReaper(), so this never waits for the
// kernel to take it down. Signals only through the pidfd, or the group while
// its leader is known not to be reaped: no id that may have passed to
// another process. Leaves the host's signal dispositions alone.
void endViewProcess(ViewProcess& process) noexcept;

} // namespace zelvane::platform

#endif

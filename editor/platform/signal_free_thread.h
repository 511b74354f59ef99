#pragma once

#if defined(__linux__)

#include <signal.h>

#include <thread>
#include <utility>

namespace zelvane::platform {

// Starts a thread of the plug-in's own with every signal blocked from its
// first instruction: a signal sent to the host's process (SIGINT, SIGTERM,
// SIGCHLD of the editor's own) then goes to a thread of the host's, which
// expects it. The calling thread's mask is left as it was. Throws as
// std::thread does.
template <typename Function>
std::thread startSignalFreeThread(Function&& function) {
    sigset_t all;
    sigfillset(&all);
    sigset_t callers;
    pthread_sigmask(SIG_SETMASK, &all, &callers);
    try {
        std::thread started(std::forward<Function>(function));
        pthread_sigmask(SIG_SETMASK, &callers, nullptr);
        return started;
    } catch (...) {
        pthread_sigmask(SIG_SETMASK, &callers, nullptr);
        throw;
    }
}

} // namespace zelvane::platform

#endif

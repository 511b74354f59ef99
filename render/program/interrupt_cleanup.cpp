#include "render/program/interrupt_cleanup.h"

#include <atomic>
#include <csignal>
#include <stdexcept>
#include <unistd.h>

namespace zelvane {

namespace {

// The output and the saved state.
constexpr int kPendingFiles = 2;

// Read by the handler, so lock-free pointers only.
std::atomic<const char*> pendingFiles[kPendingFiles];
static_assert(std::atomic<const char*>::is_always_lock_free);

constexpr int kCleanedSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void removePendingAndDie(int signal) {
    for (const std::atomic<const char*>& pending : pendingFiles) {
        if (const char* path = pending.load()) unlink(path);
    }
    // SA_RESETHAND has put the default action back: dying of the signal
    // tells a shell's loop that the user interrupted it.
    raise(signal);
}

} // namespace

void removeTemporaryFilesOnInterrupt() {
    struct sigaction action {};
    action.sa_handler = removePendingAndDie;
    action.sa_flags = static_cast<int>(SA_RESETHAND);
    sigemptyset(&action.sa_mask);
    for (const int signal : kCleanedSignals) sigaddset(&action.sa_mask, signal);
    for (const int signal : kCleanedSignals) {
        // A signal ignored from the start (under nohup, say) stays ignored.
        struct sigaction current {};
        if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
        sigaction(signal, &action, nullptr);
    }
}

void removeOnInterrupt(const char* path) {
    for (std::atomic<const char*>& pending : pendingFiles) {
        const char* empty = nullptr;
        if (pending.compare_exchange_strong(empty, path)) return;
    }
    throw std::logic_error("more temporary files than an interrupt can remove");
}

void forgetOnInterrupt(const char* path) {
    for (std::atomic<const char*>& pending : pendingFiles) {
        const char* expected = path;
        pending.compare_exchange_strong(expected, nullptr);
    }
}

} // namespace zelvane

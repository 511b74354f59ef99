#include "render/program/ending_signal_cleanup.h"

#include <atomic>
#include <csignal>
#include <stdexcept>
#include <unistd.h>
#include <vector>

namespace zelvane {

namespace {

// The output and the saved state.
constexpr int kPendingFiles = 2;

// Read by the handler, so lock-free pointers only.
std::atomic<const char*> pendingFiles[kPendingFiles];
static_assert(std::atomic<const char*>::is_always_lock_free);

// Those whose default action ends the program, with or without a core dump
// (signal(7)), besides SIGKILL and the real-time signals.
constexpr int kEndingSignals[] = {SIGHUP,  SIGINT,    SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,
                                  SIGUSR1, SIGSEGV,   SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU,
                                  SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS};

// The kernel sends SIGPIPE for a write to a pipe nobody reads as if the
// program had sent it itself, which no other process can pass for.
bool isOwnWriteToAClosedPipe(int signal, const siginfo_t* info) {
    return signal == SIGPIPE && info != nullptr && info->si_code == SI_USER && info->si_pid == getpid();
}

extern "C" void removePendingAndDie(int signal, siginfo_t* info, void*) {
    // The write fails with EPIPE instead: a message that cannot be written
    // (standard error a closed pipe) never ends a render half-way.
    if (isOwnWriteToAClosedPipe(signal, info)) return;
    for (const std::atomic<const char*>& pending : pendingFiles) {
        if (const char* path = pending.load()) unlink(path);
    }
    // Dying of the signal, at its default action again, tells a shell's loop
    // that the user interrupted it, and a fault or SIGQUIT still leaves its
    // core dump.
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigaction(signal, &byDefault, nullptr);
    raise(signal);
}

std::vector<int> endingSignals() {
    std::vector<int> signals(std::begin(kEndingSignals), std::end(kEndingSignals));
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) signals.push_back(signal);
    return signals;
}

} // namespace

void removeTemporaryFilesOnSignals() {
    struct sigaction action {};
    action.sa_sigaction = removePendingAndDie;
    action.sa_flags = SA_SIGINFO;
    sigfillset(&action.sa_mask);
    for (const int signal : endingSignals()) {
        // A signal ignored from the start (under nohup, say) stays ignored,
        // and one with a handler of its own (a sanitizer's) keeps it.
        struct sigaction current {};
        if (sigaction(signal, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) continue;
        sigaction(signal, &action, nullptr);
    }
}

void removeOnEndingSignal(const char* path) {
    for (std::atomic<const char*>& pending : pendingFiles) {
        const char* empty = nullptr;
        if (pending.compare_exchange_strong(empty, path)) return;
    }
    throw std::logic_error("more temporary files than a signal can remove");
}

void forgetOnEndingSignal(const char* path) {
    for (std::atomic<const char*>& pending : pendingFiles) {
        const char* expected = path;
        pending.compare_exchange_strong(expected, nullptr);
    }
}

} // namespace zelvane

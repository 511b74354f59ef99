#if defined(__linux__)

#include "tests/support/orphan_catcher.h"

#include "tests/support/process_census.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <thread>

namespace zelvane::test {

namespace {

void reapEnded() {
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
}

} // namespace

OrphanCatcher::OrphanCatcher() { prctl(PR_SET_CHILD_SUBREAPER, 1); }

OrphanCatcher::~OrphanCatcher() {
    for (const pid_t child : childProcesses()) {
        kill(-child, SIGKILL);
        kill(child, SIGKILL);
    }
    allEndWithin(std::chrono::seconds(10));
    prctl(PR_SET_CHILD_SUBREAPER, 0);
}

bool OrphanCatcher::allEndWithin(std::chrono::milliseconds limit) const {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (true) {
        reapEnded();
        if (childProcesses().empty()) return true;
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

} // namespace zelvane::test

#endif

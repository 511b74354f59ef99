#include "tests/support/host_loop.h"

#include <thread>

namespace zelvane::test {

namespace {

// The period of a host's timers and of its loop's rounds.
constexpr std::chrono::milliseconds kRound{16};

void runRound(const std::vector<HostedPlugin>& plugins) {
    for (const HostedPlugin& hosted : plugins) {
        hosted.host->fireTimers(hosted.plugin);
        hosted.host->fireFds(hosted.plugin);
        if (hosted.host->takeCallbackRequest()) hosted.plugin->on_main_thread(hosted.plugin);
    }
}

} // namespace

bool runHostLoop(const std::vector<HostedPlugin>& plugins, std::chrono::milliseconds limit,
                 const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (true) {
        runRound(plugins);
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(kRound);
    }
}

void runHostLoopFor(const std::vector<HostedPlugin>& plugins, std::chrono::milliseconds duration) {
    runHostLoop(plugins, duration, [] { return false; });
}

} // namespace zelvane::test

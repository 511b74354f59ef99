#pragma once

#include "plugin/clap_abi.h"
#include "tests/support/clap_test_host.h"

#include <chrono>
#include <functional>
#include <vector>

namespace zelvane::test {

// One plug-in instance and the host it was made for.
struct HostedPlugin {
    TestHost* host;
    const clap_plugin* plugin;
};

// A host's main loop over the instances it drives: about every 16 ms it fires
// every timer they hold and every watched descriptor that is ready, and
// answers their requests for a main-thread callback. Runs until `done` holds (checked after every round) or
// `limit` has passed; returns whether `done` held. Main thread.
bool runHostLoop(const std::vector<HostedPlugin>& plugins, std::chrono::milliseconds limit,
                 const std::function<bool()>& done);

// The same loop for `duration`, with nothing to wait for.
void runHostLoopFor(const std::vector<HostedPlugin>& plugins, std::chrono::milliseconds duration);

} // namespace zelvane::test

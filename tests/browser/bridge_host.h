#pragma once

#include "plugin/clap_abi.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

namespace zelvane::test {

// The host side of one plug-in instance for the browser bridge: a
// `clap_host` offering "clap.params" (request_flush) and, when given a send,
// "clap.webview/3" (a host that shows the page itself). Requests for a main-thread callback or a flush only
// raise flags, which may be raised from any thread; the bridge's main loop answers them. `send` runs on the
// main thread, where the plug-in calls it. Must not move while a plug-in holds its `clap_host`.
class BridgeHost {
public:
    using Send = std::function<void(const std::vector<std::uint8_t>&)>;

    // An empty `send` offers no "clap.webview/3", as a host that leaves the
    // editor to the plug-in's own view.
    explicit BridgeHost(Send send);
    BridgeHost(const BridgeHost&) = delete;
    BridgeHost& operator=(const BridgeHost&) = delete;

    const clap_host* clapHost() const { return &host_; }

    // Whether the plug-in asked for it since the last call.
    bool takeCallbackRequest() { return callbackRequested_.exchange(false); }
    bool takeFlushRequest() { return flushRequested_.exchange(false); }

private:
    static BridgeHost& of(const clap_host* host);

    Send send_;
    std::atomic<bool> callbackRequested_{false};
    std::atomic<bool> flushRequested_{false};
    clap_host host_;
    clap_host_params params_;
    clap_host_webview webview_;
};

} // namespace zelvane::test

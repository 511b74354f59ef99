#pragma once

#include "plugin/clap_abi.h"

namespace zelvane {

// The host an offline render offers a plug-in: "clap.params" and
// "clap.latency", and a note of every request, which the render answers
// between blocks on its one thread. It must not move while a plug-in holds
// its `clap_host`.
class RenderHost {
public:
    RenderHost();
    RenderHost(const RenderHost&) = delete;
    RenderHost& operator=(const RenderHost&) = delete;

    const clap_host* clapHost() const { return &host_; }

    bool restartRequested = false;
    bool callbackRequested = false;
    bool latencyChanged = false;

private:
    static RenderHost& of(const clap_host* host);

    clap_host host_;
    clap_host_params params_;
    clap_host_latency latency_;
};

} // namespace zelvane

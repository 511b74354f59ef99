#include "render/render_host.h"

#include <cstring>

namespace zelvane {

RenderHost::RenderHost() {
    host_ = clap_host{
        .clap_version = CLAP_VERSION,
        .host_data = this,
        .name = "zelvane-render",
        .vendor = "Brindlecove Audio",
        .url = "",
        .version = "1.0.0",
        .get_extension = [](const clap_host* host, const char* id) -> const void* {
            if (id == nullptr) return nullptr;
            if (std::strcmp(id, CLAP_EXT_PARAMS) == 0) return &of(host).params_;
            if (std::strcmp(id, CLAP_EXT_LATENCY) == 0) return &of(host).latency_;
            return nullptr;
        },
        .request_restart = [](const clap_host* host) { of(host).restartRequested = true; },
        // Every block is asked for anyway.
        .request_process = [](const clap_host*) {},
        .request_callback = [](const clap_host* host) { of(host).callbackRequested = true; },
    };
    // Values are set before the render starts and read back by the render
    // itself, so the plug-in's reports need no answer.
    params_ = clap_host_params{
        .rescan = [](const clap_host*, std::uint32_t) {},
        .clear = [](const clap_host*, clap_id, std::uint32_t) {},
        .request_flush = [](const clap_host*) {},
    };
    latency_ = clap_host_latency{
        .changed = [](const clap_host* host) { of(host).latencyChanged = true; },
    };
}

RenderHost& RenderHost::of(const clap_host* host) { return *static_cast<RenderHost*>(host->host_data); }

} // namespace zelvane

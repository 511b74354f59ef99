#include "tests/browser/bridge_host.h"

#include <cstring>
#include <utility>

namespace zelvane::test {

BridgeHost::BridgeHost(Send send) : send_(std::move(send)) {
    host_ = clap_host{
        .clap_version = CLAP_VERSION,
        .host_data = this,
        .name = "Zelvane browser bridge",
        .vendor = "Brindlecove Audio",
        .url = "",
        .version = "1.0.0",
        .get_extension = [](const clap_host* host, const char* id) -> const void* {
            if (id == nullptr) return nullptr;
            if (std::strcmp(id, CLAP_EXT_PARAMS) == 0) return &of(host).params_;
            if (std::strcmp(id, CLAP_EXT_WEBVIEW) == 0 && of(host).send_) return &of(host).webview_;
            return nullptr;
        },
        .request_restart = [](const clap_host*) {},
        .request_process = [](const clap_host*) {},
        .request_callback = [](const clap_host* host) { of(host).callbackRequested_.store(true); },
    };
    params_ = clap_host_params{
        .rescan = [](const clap_host*, std::uint32_t) {},
        .clear = [](const clap_host*, clap_id, std::uint32_t) {},
        .request_flush = [](const clap_host* host) { of(host).flushRequested_.store(true); },
    };
    webview_ = clap_host_webview{
        .send =
            [](const clap_host* host, const void* buffer, std::uint32_t size) {
                const auto* bytes = static_cast<const std::uint8_t*>(buffer);
                of(host).send_(std::vector<std::uint8_t>(bytes, bytes + size));
                return true;
            },
    };
}

BridgeHost& BridgeHost::of(const clap_host* host) { return *static_cast<BridgeHost*>(host->host_data); }

} // namespace zelvane::test

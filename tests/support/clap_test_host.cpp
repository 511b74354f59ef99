#include "tests/support/clap_test_host.h"

#include <algorithm>
#include <cstring>

namespace zelvane::test {

TestHost::TestHost(HostExtensions extensions) : offered(extensions) {
    host_ = clap_host{
        .clap_version = CLAP_VERSION,
        .host_data = this,
        .name = "Zelvane test host",
        .vendor = "Brindlecove Audio",
        .url = "",
        .version = "1.0.0",
        .get_extension = [](const clap_host* host, const char* id) -> const void* {
            TestHost& self = of(host);
            self.extensionQueries.emplace_back(id ? id : "");
            if (id == nullptr) return nullptr;
            if (self.offered.params && std::strcmp(id, CLAP_EXT_PARAMS) == 0) return &self.params_;
            if (self.offered.latency && std::strcmp(id, CLAP_EXT_LATENCY) == 0) return &self.latency_;
            if (self.offered.tail && std::strcmp(id, CLAP_EXT_TAIL) == 0) return &self.tail_;
            if (self.offered.webview && std::strcmp(id, CLAP_EXT_WEBVIEW) == 0) return &self.webview_;
            if (self.offered.timerSupport && std::strcmp(id, CLAP_EXT_TIMER_SUPPORT) == 0)
                return &self.timerSupport_;
            return nullptr;
        },
        .request_restart = [](const clap_host* host) { of(host).requests.push_back(HostRequest::Restart); },
        .request_process = [](const clap_host* host) { of(host).requests.push_back(HostRequest::Process); },
        .request_callback = [](const clap_host* host) { of(host).requests.push_back(HostRequest::Callback); },
    };
    params_ = clap_host_params{
        .rescan = [](const clap_host* host,
                     std::uint32_t) { of(host).requests.push_back(HostRequest::ParamsRescan); },
        .clear = [](const clap_host* host, clap_id,
                    std::uint32_t) { of(host).requests.push_back(HostRequest::ParamsClear); },
        .request_flush = [](const clap_host* host) { of(host).requests.push_back(HostRequest::ParamsFlush); },
    };
    latency_ = clap_host_latency{
        .changed = [](const clap_host* host) { of(host).requests.push_back(HostRequest::LatencyChanged); },
    };
    tail_ = clap_host_tail{
        .changed = [](const clap_host* host) { of(host).requests.push_back(HostRequest::TailChanged); },
    };
    webview_ = clap_host_webview{
        .send =
            [](const clap_host* host, const void* buffer, std::uint32_t size) {
                TestHost& self = of(host);
                self.requests.push_back(HostRequest::WebviewSend);
                const auto* bytes = static_cast<const std::uint8_t*>(buffer);
                self.pageMessages.emplace_back(bytes, bytes + size);
                return true;
            },
    };
    timerSupport_ = clap_host_timer_support{
        .register_timer =
            [](const clap_host* host, std::uint32_t periodMs, clap_id* timerId) {
                TestHost& self = of(host);
                self.requests.push_back(HostRequest::TimerRegister);
                if (timerId == nullptr) return false;
                *timerId = self.nextTimerId_++;
                self.timers[*timerId] = periodMs;
                return true;
            },
        .unregister_timer =
            [](const clap_host* host, clap_id timerId) {
                TestHost& self = of(host);
                self.requests.push_back(HostRequest::TimerUnregister);
                return self.timers.erase(timerId) == 1;
            },
    };
}

void TestHost::fireTimers(const clap_plugin* plugin) const {
    const auto* timerSupport =
        static_cast<const clap_plugin_timer_support*>(plugin->get_extension(plugin, CLAP_EXT_TIMER_SUPPORT));
    if (timerSupport == nullptr) return;
    // A tick may give a timer back; the copy keeps the walk valid.
    const std::map<clap_id, std::uint32_t> held = timers;
    for (const auto& [id, period] : held) timerSupport->on_timer(plugin, id);
}

bool TestHost::takeCallbackRequest() {
    const std::size_t requested = count(HostRequest::Callback);
    if (requested == callbacksTaken_) return false;
    callbacksTaken_ = requested;
    return true;
}

std::size_t TestHost::count(HostRequest request) const {
    return static_cast<std::size_t>(std::count(requests.begin(), requests.end(), request));
}

TestHost& TestHost::of(const clap_host* host) { return *static_cast<TestHost*>(host->host_data); }

} // namespace zelvane::test

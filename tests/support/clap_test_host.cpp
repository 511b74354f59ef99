#include "tests/support/clap_test_host.h"

#if !defined(_WIN32)
#include <poll.h>
#endif

#include <algorithm>
#include <cstring>

namespace zelvane::test {

namespace {

// Marks the host as calling its timers or descriptors for a scope.
class Firing {
public:
    explicit Firing(bool& flag) : flag_(flag) { flag_ = true; }
    ~Firing() { flag_ = false; }
    Firing(const Firing&) = delete;
    Firing& operator=(const Firing&) = delete;

private:
    bool& flag_;
};

} // namespace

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
            if (self.offered.posixFdSupport && std::strcmp(id, CLAP_EXT_POSIX_FD_SUPPORT) == 0)
                return &self.fdSupport_;
            if (self.offered.gui && std::strcmp(id, CLAP_EXT_GUI) == 0) return &self.gui_;
            if (self.offered.log && std::strcmp(id, CLAP_EXT_LOG) == 0) return &self.log_;
            return nullptr;
        },
        .request_restart = [](const clap_host* host) { of(host).requests.push_back(HostRequest::Restart); },
        .request_process = [](const clap_host* host) { of(host).requests.push_back(HostRequest::Process); },
        // Any thread may ask, so these are only counted.
        .request_callback = [](const clap_host* host) { ++of(host).callbackRequests_; },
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
                if (self.firing_) ++self.changesWhileFiring;
                if (timerId == nullptr) return false;
                *timerId = self.nextTimerId_++;
                self.timers[*timerId] = periodMs;
                return true;
            },
        .unregister_timer =
            [](const clap_host* host, clap_id timerId) {
                TestHost& self = of(host);
                self.requests.push_back(HostRequest::TimerUnregister);
                if (self.firing_) ++self.changesWhileFiring;
                return self.timers.erase(timerId) == 1;
            },
    };
    fdSupport_ = clap_host_posix_fd_support{
        .register_fd =
            [](const clap_host* host, int fd, clap_posix_fd_flags flags) {
                TestHost& self = of(host);
                self.requests.push_back(HostRequest::FdRegister);
                if (self.firing_) ++self.changesWhileFiring;
                return self.fds.emplace(fd, flags).second;
            },
        .modify_fd =
            [](const clap_host* host, int fd, clap_posix_fd_flags flags) {
                TestHost& self = of(host);
                const auto found = self.fds.find(fd);
                if (found == self.fds.end()) return false;
                found->second = flags;
                return true;
            },
        .unregister_fd =
            [](const clap_host* host, int fd) {
                TestHost& self = of(host);
                self.requests.push_back(HostRequest::FdUnregister);
                if (self.firing_) ++self.changesWhileFiring;
                return self.fds.erase(fd) == 1;
            },
    };
    gui_ = clap_host_gui{
        .resize_hints_changed = [](const clap_host*) {},
        .request_resize =
            [](const clap_host* host, std::uint32_t width, std::uint32_t height) {
                TestHost& self = of(host);
                self.requests.push_back(HostRequest::GuiResize);
                self.resizeRequests.emplace_back(width, height);
                return self.resizesAccepted;
            },
        .request_show = [](const clap_host*) { return false; },
        .request_hide = [](const clap_host*) { return false; },
        .closed =
            [](const clap_host* host, bool wasDestroyed) {
                TestHost& self = of(host);
                self.requests.push_back(HostRequest::GuiClosed);
                self.guiClosings.push_back(wasDestroyed);
            },
    };
    log_ = clap_host_log{
        .log = [](const clap_host* host, clap_log_severity severity,
                  const char* message) { of(host).logged.emplace_back(severity, message ? message : ""); },
    };
}

// Windows has no descriptors to watch.
void TestHost::fireFds([[maybe_unused]] const clap_plugin* plugin) const {
#if !defined(_WIN32)
    const auto* fdSupport = static_cast<const clap_plugin_posix_fd_support*>(
        plugin->get_extension(plugin, CLAP_EXT_POSIX_FD_SUPPORT));
    if (fdSupport == nullptr) return;
    // A call may give a descriptor back; the copy keeps the walk valid.
    const std::map<int, clap_posix_fd_flags> watched = fds;
    const Firing firing(firing_);
    for (const auto& [fd, flags] : watched) {
        pollfd ready{.fd = fd, .events = 0, .revents = 0};
        if ((flags & CLAP_POSIX_FD_READ) != 0) ready.events |= POLLIN;
        if ((flags & CLAP_POSIX_FD_WRITE) != 0) ready.events |= POLLOUT;
        if (poll(&ready, 1, 0) <= 0 || ready.revents == 0) continue;
        clap_posix_fd_flags happened = 0;
        if ((ready.revents & POLLIN) != 0) happened |= CLAP_POSIX_FD_READ;
        if ((ready.revents & POLLOUT) != 0) happened |= CLAP_POSIX_FD_WRITE;
        if ((ready.revents & (POLLERR | POLLHUP)) != 0) happened |= CLAP_POSIX_FD_ERROR;
        fdSupport->on_fd(plugin, fd, happened);
    }
#endif
}

void TestHost::fireTimers(const clap_plugin* plugin) const {
    const auto* timerSupport =
        static_cast<const clap_plugin_timer_support*>(plugin->get_extension(plugin, CLAP_EXT_TIMER_SUPPORT));
    if (timerSupport == nullptr) return;
    // A tick may give a timer back; the copy keeps the walk valid.
    const std::map<clap_id, std::uint32_t> held = timers;
    const Firing firing(firing_);
    for (const auto& [id, period] : held) timerSupport->on_timer(plugin, id);
}

bool TestHost::takeCallbackRequest() {
    const std::size_t requested = count(HostRequest::Callback);
    if (requested == callbacksTaken_) return false;
    callbacksTaken_ = requested;
    return true;
}

std::size_t TestHost::count(HostRequest request) const {
    if (request == HostRequest::Callback) return callbackRequests_.load();
    return static_cast<std::size_t>(std::count(requests.begin(), requests.end(), request));
}

TestHost& TestHost::of(const clap_host* host) { return *static_cast<TestHost*>(host->host_data); }

} // namespace zelvane::test

// The Linux editor's opening: clap.gui create with "x11" until the page's
// "ready" reaches the plug-in, for the first open in the host's process and
// a second one (each starts an editor process of its own, in which GTK and
// WebKit start); counters first_ms and second_ms, for a host with timers
// (argument 0) and one that watches descriptors (1). close_ms is clap.gui
// destroy, which ends and reaps the editor's process on the host's main
// thread. Needs an X display (DISPLAY; Xvfb will do), so run it alone:
//   build/release/bench/zelvane_bench --benchmark_filter=EditorCreateToReady
// What the view costs a host that never opens it is BM_ScanLibrary's.
#include <benchmark/benchmark.h>

#include "editor/base64.h"
#include "editor/platform/forwarding_platform.h"
#include "plugin/clap_abi.h"

#include <X11/Xlib.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

extern "C" const zelvane::clap_plugin_entry clap_entry;

namespace {

using namespace zelvane;
using Clock = std::chrono::steady_clock;

// Passes every view and call to the built-in backend and notes when a page
// sends "ready" through the bridge.
class ReadyWatch final : public platform::ForwardingPlatform {
public:
    ReadyWatch() : ForwardingPlatform(platform::builtInPlatform()) {}

    bool ready = false;

    std::unique_ptr<platform::WebViewKit> createWebView(platform::WebViewOptions options) override {
        options.ready = [this, ready = std::move(options.ready)](platform::WebViewKit& view) {
            Watched watched(view, *this);
            ready(watched);
        };
        return inner.createWebView(std::move(options));
    }

private:
    // The view as the plug-in's ready sees it: its bound receiver is watched.
    class Watched final : public platform::ForwardingWebView {
    public:
        Watched(platform::WebViewKit& view, ReadyWatch& watcher) : ForwardingWebView(view), watch(watcher) {}
        bool bind(const std::string& name, platform::BoundFunction function) override {
            return inner.bind(name, [watch = &watch, function = std::move(function)](
                                        const std::vector<platform::ScriptValue>& arguments) {
                const auto* text = arguments.size() == 1 ? std::get_if<std::string>(&arguments[0]) : nullptr;
                if (text != nullptr) {
                    std::vector<std::uint8_t> bytes;
                    decodeBase64(*text, bytes);
                    const std::vector<std::uint8_t> readyMessage{0x65, 'r', 'e', 'a', 'd', 'y'};
                    if (bytes == readyMessage) watch->ready = true;
                }
                return function(arguments);
            });
        }

    private:
        ReadyWatch& watch;
    };
};

// A host that offers timers, or watches descriptors instead, and runs
// either from its loop: a timer tick every 16 ms, or at once when a watched
// descriptor is ready.
struct BenchHost {
    clap_host host{};
    clap_host_timer_support timers{};
    clap_host_posix_fd_support fds{};
    std::vector<clap_id> held;
    std::vector<int> watched;
    bool watchFds;

    explicit BenchHost(bool watchesFds) : watchFds(watchesFds) {
        host = clap_host{
            .clap_version = CLAP_VERSION,
            .host_data = this,
            .name = "bench",
            .vendor = "",
            .url = "",
            .version = "",
            .get_extension = [](const clap_host* h, const char* id) -> const void* {
                if (self(h).watchFds)
                    return std::strcmp(id, CLAP_EXT_POSIX_FD_SUPPORT) == 0 ? &self(h).fds : nullptr;
                return std::strcmp(id, CLAP_EXT_TIMER_SUPPORT) == 0 ? &self(h).timers : nullptr;
            },
            .request_restart = [](const clap_host*) {},
            .request_process = [](const clap_host*) {},
            .request_callback = [](const clap_host*) {},
        };
        timers = clap_host_timer_support{
            .register_timer =
                [](const clap_host* h, std::uint32_t, clap_id* id) {
                    *id = static_cast<clap_id>(self(h).held.size() + 1);
                    self(h).held.push_back(*id);
                    return true;
                },
            .unregister_timer =
                [](const clap_host* h, clap_id id) {
                    std::erase(self(h).held, id);
                    return true;
                },
        };
        fds = clap_host_posix_fd_support{
            .register_fd =
                [](const clap_host* h, int fd, clap_posix_fd_flags) {
                    self(h).watched.push_back(fd);
                    return true;
                },
            .modify_fd = [](const clap_host*, int, clap_posix_fd_flags) { return true; },
            .unregister_fd =
                [](const clap_host* h, int fd) {
                    std::erase(self(h).watched, fd);
                    return true;
                },
        };
    }
    static BenchHost& self(const clap_host* h) { return *static_cast<BenchHost*>(h->host_data); }

    // One turn of the host's loop, waiting at most 16 ms.
    void runOnce(const clap_plugin* plugin) const {
        if (!watchFds) {
            const auto* timer = static_cast<const clap_plugin_timer_support*>(
                plugin->get_extension(plugin, CLAP_EXT_TIMER_SUPPORT));
            for (const clap_id id : std::vector<clap_id>(held)) timer->on_timer(plugin, id);
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
            return;
        }
        const auto* fdSupport = static_cast<const clap_plugin_posix_fd_support*>(
            plugin->get_extension(plugin, CLAP_EXT_POSIX_FD_SUPPORT));
        std::vector<pollfd> ready;
        for (const int fd : watched) ready.push_back(pollfd{.fd = fd, .events = POLLIN, .revents = 0});
        if (poll(ready.data(), ready.size(), 16) <= 0) return;
        for (const pollfd& one : ready) {
            if (one.revents != 0) fdSupport->on_fd(plugin, one.fd, CLAP_POSIX_FD_READ);
        }
    }
};

struct OpenTimes {
    double toReady = -1.0; // negative when the page never said ready
    double close = -1.0;
};

// Milliseconds from create to the page's "ready", and of the destroy after it.
OpenTimes openToReady(Display* display, ReadyWatch& watch, bool watchFds) {
    BenchHost host(watchFds);
    clap_entry.init("");
    const auto* factory =
        static_cast<const clap_plugin_factory*>(clap_entry.get_factory(CLAP_PLUGIN_FACTORY_ID));
    const clap_plugin* plugin =
        factory->create_plugin(factory, &host.host, factory->get_plugin_descriptor(factory, 1)->id);
    plugin->init(plugin);
    const auto* gui = static_cast<const clap_plugin_gui*>(plugin->get_extension(plugin, CLAP_EXT_GUI));
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 500, 300, 0, 0, 0);
    XMapWindow(display, window);
    XSync(display, False);

    watch.ready = false;
    const Clock::time_point start = Clock::now();
    clap_window parent{.api = CLAP_WINDOW_API_X11, .ptr = nullptr};
    parent.x11 = window;
    OpenTimes times;
    if (gui->create(plugin, CLAP_WINDOW_API_X11, false) && gui->set_size(plugin, 500, 300) &&
        gui->set_parent(plugin, &parent)) {
        while (!watch.ready && Clock::now() - start < std::chrono::seconds(30)) host.runOnce(plugin);
        if (watch.ready)
            times.toReady = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
    const Clock::time_point closing = Clock::now();
    gui->destroy(plugin);
    times.close = std::chrono::duration<double, std::milli>(Clock::now() - closing).count();
    plugin->destroy(plugin);
    XDestroyWindow(display, window);
    XSync(display, False);
    return times;
}

void BM_EditorCreateToReady(benchmark::State& state) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        state.SkipWithError("needs an X display");
        return;
    }
    ReadyWatch watch;
    platform::usePlatform(&watch);
    for (auto _ : state) {
        const bool watchFds = state.range(0) != 0;
        state.SetLabel(watchFds ? "host watches fds" : "host timers");
        const OpenTimes first = openToReady(display, watch, watchFds);
        const OpenTimes second = openToReady(display, watch, watchFds);
        state.counters["first_ms"] = first.toReady;
        state.counters["second_ms"] = second.toReady;
        state.counters["close_ms"] = std::max(first.close, second.close);
    }
    platform::usePlatform(nullptr);
    XCloseDisplay(display);
}
BENCHMARK(BM_EditorCreateToReady)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

// The Linux editor's opening: clap.gui create with "x11" until the page's
// "ready" reaches the plug-in, for the first open in the host's process and
// a second one (each starts an editor process of its own, in which GTK and
// WebKit start); counters first_ms and second_ms. close_ms is clap.gui
// destroy, which ends and reaps the editor's process on the host's main
// thread. Needs an X display (DISPLAY; Xvfb will do), so run it alone:
//   build/release/bench/zelvane_bench --benchmark_filter=EditorCreateToReady
// What the view costs a host that never opens it is BM_ScanLibrary's.
#include <benchmark/benchmark.h>

#include "editor/base64.h"
#include "editor/platform/forwarding_platform.h"
#include "plugin/clap_abi.h"

#include <X11/Xlib.h>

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

// A host with timers and nothing else; fires them from its loop.
struct TimerHost {
    clap_host host{};
    clap_host_timer_support timers{};
    std::vector<clap_id> held;

    TimerHost() {
        host = clap_host{
            .clap_version = CLAP_VERSION,
            .host_data = this,
            .name = "bench",
            .vendor = "",
            .url = "",
            .version = "",
            .get_extension = [](const clap_host* h, const char* id) -> const void* {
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
    }
    static TimerHost& self(const clap_host* h) { return *static_cast<TimerHost*>(h->host_data); }
};

struct OpenTimes {
    double toReady = -1.0; // negative when the page never said ready
    double close = -1.0;
};

// Milliseconds from create to the page's "ready", and of the destroy after it.
OpenTimes openToReady(Display* display, ReadyWatch& watch) {
    TimerHost host;
    clap_entry.init("");
    const auto* factory =
        static_cast<const clap_plugin_factory*>(clap_entry.get_factory(CLAP_PLUGIN_FACTORY_ID));
    const clap_plugin* plugin =
        factory->create_plugin(factory, &host.host, factory->get_plugin_descriptor(factory, 1)->id);
    plugin->init(plugin);
    const auto* gui = static_cast<const clap_plugin_gui*>(plugin->get_extension(plugin, CLAP_EXT_GUI));
    const auto* timer =
        static_cast<const clap_plugin_timer_support*>(plugin->get_extension(plugin, CLAP_EXT_TIMER_SUPPORT));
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
        while (!watch.ready && Clock::now() - start < std::chrono::seconds(30)) {
            for (const clap_id id : std::vector<clap_id>(host.held)) timer->on_timer(plugin, id);
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
        }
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
        const OpenTimes first = openToReady(display, watch);
        const OpenTimes second = openToReady(display, watch);
        state.counters["first_ms"] = first.toReady;
        state.counters["second_ms"] = second.toReady;
        state.counters["close_ms"] = std::max(first.close, second.close);
    }
    platform::usePlatform(nullptr);
    XCloseDisplay(display);
}
BENCHMARK(BM_EditorCreateToReady)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

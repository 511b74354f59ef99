// The Linux editor's opening: clap.gui create with "x11" until the page's
// "ready" reaches the plug-in, for the first open in the host's process and
// a second one (each starts an editor process of its own, in which GTK and
// WebKit start); counters first_ms and second_ms, for a host with timers
// (argument 0) and one that watches descriptors (1). close_ms is clap.gui
// destroy, which ends and reaps the editor's process on the host's main
// thread. Needs an X display (DISPLAY; Xvfb will do), so run it alone:
//   build/release/bench/zelvane_bench --benchmark_filter=EditorCreateToReady
// What the view costs a host that never opens it is BM_ScanLibrary's.
// EditorFlood floods an open editor's plug-in end with valid frames from the
// editor's side of its socket (taken with pidfd_getfd, as a page calling the
// bridge in a loop or a broken editor would send them): 200,000 page
// "ready" messages, each answered with the whole state (argument 0),
// 200,000 fetches of the largest page resource (1), or one call frame of
// nearly 16 MiB (2). Counters: longest_call_ms, the longest timer call of
// the host's main thread meanwhile, and the host's memory before and at
// its peak (rss_before_mb, rss_peak_mb).
// EditorStillTurns: an open editor whose page sits still, as one left alone
// in silence for hours does, its main loop turning without an X request
// (its page's timers wake it about ten times a second): 60,000 calls from
// the plug-in through the page and back, each a few turns of that loop.
// Counters first_ms and last_ms: the editor process's processor time for
// the first and for the last 5,000 calls, which stay alike however many
// turns went before.
#include <benchmark/benchmark.h>

#include "editor/base64.h"
#include "editor/platform/forwarding_platform.h"
#include "editor/platform/pidfd.h"
#include "editor/platform/view_frames.h"
#include "plugin/clap_abi.h"
#include "tests/support/process_cpu.h"

#include <X11/Xlib.h>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern "C" const zelvane::clap_plugin_entry clap_entry;

namespace {

using namespace zelvane;
using Clock = std::chrono::steady_clock;

// What a bench sends through a page and back to tell that the page ran
// its call: CBOR's text "mark", which the plug-in never hears.
const std::vector<std::uint8_t> kMarkMessage{0x64, 'm', 'a', 'r', 'k'};

// Passes every view and call to the built-in backend and notes when a page
// sends "ready" through the bridge, and how many marks it sent.
class ReadyWatch final : public platform::ForwardingPlatform {
public:
    ReadyWatch() : ForwardingPlatform(platform::builtInPlatform()) {}

    bool ready = false;
    std::size_t marks = 0;
    // The last view made, as the plug-in has it; the plug-in destroys it.
    platform::WebViewKit* lastView = nullptr;

    std::unique_ptr<platform::WebViewKit> createWebView(platform::WebViewOptions options) override {
        options.ready = [this, ready = std::move(options.ready)](platform::WebViewKit& view) {
            Watched watched(view, *this);
            ready(watched);
        };
        std::unique_ptr<platform::WebViewKit> view = inner.createWebView(std::move(options));
        lastView = view.get();
        return view;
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
                    if (bytes == kMarkMessage) {
                        ++watch->marks;
                        return platform::ScriptReply{};
                    }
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

// The X display a benchmark's editors open on, with the ready watch
// installed for as long as it lives; without a display, neither.
struct EditorScreen {
    EditorScreen() : display(XOpenDisplay(nullptr)) {
        if (display != nullptr) platform::usePlatform(&watch);
    }
    ~EditorScreen() {
        if (display == nullptr) return;
        platform::usePlatform(nullptr);
        XCloseDisplay(display);
    }
    EditorScreen(const EditorScreen&) = delete;
    EditorScreen& operator=(const EditorScreen&) = delete;

    Display* display;
    ReadyWatch watch;
};

struct OpenTimes {
    double toReady = -1.0; // negative when the page never said ready
    double close = -1.0;
};

// The second effect, made and initialised for `host`.
const clap_plugin* makePlugin(BenchHost& host) {
    clap_entry.init("");
    const auto* factory =
        static_cast<const clap_plugin_factory*>(clap_entry.get_factory(CLAP_PLUGIN_FACTORY_ID));
    const clap_plugin* plugin =
        factory->create_plugin(factory, &host.host, factory->get_plugin_descriptor(factory, 1)->id);
    plugin->init(plugin);
    return plugin;
}

// A host's editor window of 500 by 300, mapped on the root.
Window mappedWindow(Display* display) {
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 500, 300, 0, 0, 0);
    XMapWindow(display, window);
    XSync(display, False);
    return window;
}

// Opens the editor of `plugin` in `window` and runs the host until the page
// says "ready", for 30 s at most: whether it did.
bool openUntilReady(BenchHost& host, const clap_plugin* plugin, Window window, ReadyWatch& watch) {
    const auto* gui = static_cast<const clap_plugin_gui*>(plugin->get_extension(plugin, CLAP_EXT_GUI));
    watch.ready = false;
    const Clock::time_point start = Clock::now();
    clap_window parent{.api = CLAP_WINDOW_API_X11, .ptr = nullptr};
    parent.x11 = window;
    if (!gui->create(plugin, CLAP_WINDOW_API_X11, false) || !gui->set_size(plugin, 500, 300) ||
        !gui->set_parent(plugin, &parent))
        return false;
    while (!watch.ready && Clock::now() - start < std::chrono::seconds(30)) host.runOnce(plugin);
    return watch.ready;
}

// Milliseconds from create to the page's "ready", and of the destroy after it.
OpenTimes openToReady(Display* display, ReadyWatch& watch, bool watchFds) {
    BenchHost host(watchFds);
    const clap_plugin* plugin = makePlugin(host);
    const auto* gui = static_cast<const clap_plugin_gui*>(plugin->get_extension(plugin, CLAP_EXT_GUI));
    const Window window = mappedWindow(display);

    OpenTimes times;
    const Clock::time_point start = Clock::now();
    if (openUntilReady(host, plugin, window, watch))
        times.toReady = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    const Clock::time_point closing = Clock::now();
    gui->destroy(plugin);
    times.close = std::chrono::duration<double, std::milli>(Clock::now() - closing).count();
    plugin->destroy(plugin);
    XDestroyWindow(display, window);
    XSync(display, False);
    return times;
}

void BM_EditorCreateToReady(benchmark::State& state) {
    EditorScreen screen;
    if (screen.display == nullptr) {
        state.SkipWithError("needs an X display");
        return;
    }
    for (auto _ : state) {
        const bool watchFds = state.range(0) != 0;
        state.SetLabel(watchFds ? "host watches fds" : "host timers");
        const OpenTimes first = openToReady(screen.display, screen.watch, watchFds);
        const OpenTimes second = openToReady(screen.display, screen.watch, watchFds);
        state.counters["first_ms"] = first.toReady;
        state.counters["second_ms"] = second.toReady;
        state.counters["close_ms"] = std::max(first.close, second.close);
    }
}
BENCHMARK(BM_EditorCreateToReady)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

// This process's resident memory in MB.
double residentMb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmRSS:")) return std::stod(line.substr(6)) / 1024.0;
    }
    return 0.0;
}

// The only child process of this one.
pid_t onlyChild() {
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line) || line.rfind(')') == std::string::npos) continue;
        std::istringstream rest(line.substr(line.rfind(')') + 1));
        std::string state;
        pid_t parent = 0;
        rest >> state >> parent;
        if (parent == getpid() && state != "Z") return static_cast<pid_t>(std::stoi(line));
    }
    return -1;
}

// The frames of one flood, as the editor's process would send them.
std::vector<std::uint8_t> floodFrames(std::int64_t kind) {
    using platform::frames::FrameWriter;
    using platform::frames::Kind;
    std::vector<std::uint8_t> frames;
    const auto repeated = [&frames](const std::vector<std::uint8_t>& frame, std::size_t count) {
        for (std::size_t index = 0; index < count; ++index)
            frames.insert(frames.end(), frame.begin(), frame.end());
    };
    const std::uint8_t ready[] = {0x65, 'r', 'e', 'a', 'd', 'y'};
    switch (kind) {
    case 0:
        repeated(FrameWriter(Kind::call)
                     .text("_WebviewGui_receive64")
                     .u32(1)
                     .value(encodeBase64(ready, sizeof ready))
                     .finish(),
                 200000);
        break;
    case 1:
        repeated(FrameWriter(Kind::fetch).text("/pravok-bundle.min.js").finish(), 200000);
        break;
    default:
        repeated(FrameWriter(Kind::call)
                     .text("_WebviewGui_receive64")
                     .u32(1)
                     .value(std::string(platform::frames::kMaxFrame - 64, 'A'))
                     .finish(),
                 1);
        break;
    }
    return frames;
}

void BM_EditorFlood(benchmark::State& state) {
    EditorScreen screen;
    if (screen.display == nullptr) {
        state.SkipWithError("needs an X display");
        return;
    }
    for (auto _ : state) {
        BenchHost host(false);
        const clap_plugin* plugin = makePlugin(host);
        const auto* gui = static_cast<const clap_plugin_gui*>(plugin->get_extension(plugin, CLAP_EXT_GUI));
        const Window window = mappedWindow(screen.display);
        const bool ready = openUntilReady(host, plugin, window, screen.watch);
        const int pidfd = platform::pidfdOpen(onlyChild());
        const int socket = pidfd < 0 ? -1 : static_cast<int>(syscall(SYS_pidfd_getfd, pidfd, 3, 0));
        if (!ready || socket < 0) {
            state.SkipWithError("no editor to flood (pidfd_getfd needs the right to trace it)");
        } else {
            const std::vector<std::uint8_t> frames = floodFrames(state.range(0));
            const double before = residentMb();
            std::atomic<bool> written{false};
            std::thread writer([&] {
                std::size_t at = 0;
                while (at < frames.size()) {
                    const ssize_t wrote = send(socket, frames.data() + at, frames.size() - at, MSG_NOSIGNAL);
                    if (wrote <= 0) break;
                    at += static_cast<std::size_t>(wrote);
                }
                written.store(true);
            });
            const auto* timer = static_cast<const clap_plugin_timer_support*>(
                plugin->get_extension(plugin, CLAP_EXT_TIMER_SUPPORT));
            double longest = 0.0;
            double peak = before;
            int quiet = 0;
            const Clock::time_point start = Clock::now();
            // Until the flood is written and read, and a few calls more.
            while (quiet < 20 && !host.held.empty() && Clock::now() - start < std::chrono::seconds(120)) {
                const Clock::time_point call = Clock::now();
                for (const clap_id id : std::vector<clap_id>(host.held)) timer->on_timer(plugin, id);
                longest =
                    std::max(longest, std::chrono::duration<double, std::milli>(Clock::now() - call).count());
                peak = std::max(peak, residentMb());
                int unread = 0;
                ioctl(socket, SIOCOUTQ, &unread);
                quiet = written.load() && unread == 0 ? quiet + 1 : 0;
            }
            writer.join();
            state.counters["longest_call_ms"] = longest;
            state.counters["rss_before_mb"] = before;
            state.counters["rss_peak_mb"] = peak;
            state.counters["editor_ended"] = host.held.empty() ? 1.0 : 0.0;
        }
        if (socket >= 0) close(socket);
        if (pidfd >= 0) close(pidfd);
        gui->destroy(plugin);
        plugin->destroy(plugin);
        XDestroyWindow(screen.display, window);
        XSync(screen.display, False);
    }
}
BENCHMARK(BM_EditorFlood)->Arg(0)->Arg(1)->Arg(2)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_EditorStillTurns(benchmark::State& state) {
    EditorScreen screen;
    if (screen.display == nullptr) {
        state.SkipWithError("needs an X display");
        return;
    }
    constexpr int kCalls = 60000;
    constexpr int kTimedCalls = 5000;
    for (auto _ : state) {
        BenchHost host(true);
        const clap_plugin* plugin = makePlugin(host);
        const auto* gui = static_cast<const clap_plugin_gui*>(plugin->get_extension(plugin, CLAP_EXT_GUI));
        const Window window = mappedWindow(screen.display);
        const bool ready = openUntilReady(host, plugin, window, screen.watch);
        const pid_t editor = onlyChild();
        if (!ready || editor < 0 || screen.watch.lastView == nullptr) {
            state.SkipWithError("the editor never opened");
        } else {
            // The page's own frames rest once it has been still for 10 s.
            const Clock::time_point settled = Clock::now() + std::chrono::seconds(12);
            while (Clock::now() < settled) host.runOnce(plugin);
            const std::string call =
                "_WebviewGui_receive64('" + encodeBase64(kMarkMessage.data(), kMarkMessage.size()) + "')";
            const auto editorMs = [editor] { return test::processTime(editor).seconds * 1000.0; };
            double firstStart = 0.0;
            double lastStart = 0.0;
            bool answered = true;
            for (int index = 0; index < kCalls && answered; ++index) {
                if (index == 0) firstStart = editorMs();
                if (index == kTimedCalls) state.counters["first_ms"] = editorMs() - firstStart;
                if (index == kCalls - kTimedCalls) lastStart = editorMs();
                const std::size_t marks = screen.watch.marks;
                screen.watch.lastView->evaluateScript(call);
                const Clock::time_point start = Clock::now();
                while (screen.watch.marks == marks && Clock::now() - start < std::chrono::seconds(10))
                    host.runOnce(plugin);
                answered = screen.watch.marks != marks;
            }
            if (answered) {
                state.counters["last_ms"] = editorMs() - lastStart;
            } else {
                state.SkipWithError("the page stopped answering");
            }
        }
        gui->destroy(plugin);
        plugin->destroy(plugin);
        XDestroyWindow(screen.display, window);
        XSync(screen.display, False);
    }
}
BENCHMARK(BM_EditorStillTurns)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

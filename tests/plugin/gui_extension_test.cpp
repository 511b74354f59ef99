#include "editor/base64.h"
#include "plugin/clap_abi.h"
#include "plugin/gui_extension.h"
#include "plugin/gui_registry.h"
#include "tests/support/clap_test_host.h"
#include "tests/support/recording_platform_scope.h"

#include <gtest/gtest.h>

#if defined(__linux__)
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <thread>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zelvane {
namespace {

using Bytes = std::vector<std::uint8_t>;
using platform::WindowCall;
using platform::WindowHandle;
using test::HostRequest;

// The recording platform serves under the default origin.
const std::string kOrigin(platform::kHttpsOrigin);

// The plug-in side of "clap.webview/3" as a test sets it: the address get_uri
// writes and the count it answers, pages served in chunks of at most 1000
// bytes, and every message received. Reached through the plug-in record's
// plugin_data.
struct FakePage {
    std::string uri = "/index.html";
    std::optional<std::int32_t> uriResult; // none: the length with its NUL
    std::map<std::string, Bytes> pages;
    std::vector<Bytes> received;

    static FakePage& of(const clap_plugin* plugin) { return *static_cast<FakePage*>(plugin->plugin_data); }

    static constexpr clap_plugin_webview table{
        .get_uri =
            [](const clap_plugin* plugin, char* buffer, std::uint32_t capacity) {
                const FakePage& page = of(plugin);
                std::strncpy(buffer, page.uri.c_str(), capacity);
                return page.uriResult.value_or(static_cast<std::int32_t>(page.uri.size() + 1));
            },
        .get_resource =
            [](const clap_plugin* plugin, const char* path, char* mime, std::uint32_t capacity,
               const clap_ostream* stream) {
                const auto found = of(plugin).pages.find(path);
                if (found == of(plugin).pages.end()) return false;
                std::strncpy(mime, "text/x-served", capacity);
                const Bytes& bytes = found->second;
                for (std::size_t at = 0; at < bytes.size();) {
                    const std::size_t chunk = std::min<std::size_t>(1000, bytes.size() - at);
                    const std::int64_t taken = stream->write(stream, bytes.data() + at, chunk);
                    if (taken <= 0) return false;
                    at += static_cast<std::size_t>(taken);
                }
                return true;
            },
        .receive =
            [](const clap_plugin* plugin, const void* buffer, std::uint32_t size) {
                const auto* bytes = static_cast<const std::uint8_t*>(buffer);
                of(plugin).received.emplace_back(bytes, bytes + size);
                return true;
            },
    };
};

Bytes patterned(std::size_t size) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return bytes;
}

// The plug-in's timer and descriptor calls, passed to its extension as the
// instance passes them.
constexpr clap_plugin_timer_support kTimerCalls{
    .on_timer = [](const clap_plugin* plugin, clap_id id) { findGuiExtension(plugin)->onTimer(id); },
};
constexpr clap_plugin_posix_fd_support kFdCalls{
    .on_fd = [](const clap_plugin* plugin, int fd,
                clap_posix_fd_flags) { findGuiExtension(plugin)->onFd(fd); },
};

// A plug-in record that carries its page and takes the host's timer and
// descriptor calls.
clap_plugin recordOf(FakePage& page) {
    clap_plugin record{};
    record.plugin_data = &page;
    record.get_extension = [](const clap_plugin*, const char* id) -> const void* {
        if (std::strcmp(id, CLAP_EXT_TIMER_SUPPORT) == 0) return &kTimerCalls;
        if (std::strcmp(id, CLAP_EXT_POSIX_FD_SUPPORT) == 0) return &kFdCalls;
        return nullptr;
    };
    return record;
}

WindowHandle handle(std::uintptr_t value) { return reinterpret_cast<WindowHandle>(value); }

// The call that sizes `view`'s window to `width` by `height` at its corner.
WindowCall moveOf(const platform::RecordedView& view, int width, int height) {
    return WindowCall{.kind = WindowCall::Kind::move,
                      .window = view.window,
                      .width = width,
                      .height = height,
                      .repaint = true};
}

class GuiExtension : public ::testing::Test {
protected:
    GuiExtension() {
        page.pages["/index.html"] = patterned(2500);
        extension.pluginWebview = &FakePage::table;
    }

    const clap_plugin_gui& gui() const { return *extension.gui; }
    const clap_plugin* plugin() const { return &pluginRecord; }
    platform::RecordingPlatform& recorder() { return scope.platform; }

    using Size = std::pair<std::uint32_t, std::uint32_t>;
    // The size the host hears from get_size.
    Size hostSize() const {
        Size size;
        EXPECT_TRUE(gui().get_size(plugin(), &size.first, &size.second));
        return size;
    }
    // `size` as adjust_size gives it back.
    Size adjusted(Size size) const {
        EXPECT_TRUE(gui().adjust_size(plugin(), &size.first, &size.second));
        return size;
    }

    // Opens a view for `api` and lets its browser become ready.
    platform::RecordedView& openView(const char* api = CLAP_WINDOW_API_WIN32) {
        EXPECT_TRUE(gui().create(plugin(), api, false));
        platform::RecordedView* view = recorder().lastView();
        EXPECT_NE(view, nullptr);
        EXPECT_TRUE(view->fireReady());
        return *view;
    }

    // Where the last view went once ready, after the origin.
    std::string startedAt() {
        platform::RecordedView& view = *recorder().lastView();
        view.fireReady();
        EXPECT_EQ(view.navigations.size(), 1u);
        if (view.navigations.empty()) return {};
        EXPECT_TRUE(view.navigations[0].starts_with(kOrigin));
        return view.navigations[0].substr(kOrigin.size());
    }

    test::RecordingPlatformScope scope;
    test::TestHost host{{.webview = true, .timerSupport = true, .posixFdSupport = true}};
    FakePage page;
    clap_plugin pluginRecord = recordOf(page);
    WebviewGuiExtension extension{&pluginRecord, host.clapHost()};
};

TEST_F(GuiExtension, ApisSupportedAreTheWebviewAndEmbeddedWindows) {
    struct Case {
        const char* api;
        bool floating;
        bool supported;
    };
    const Case cases[] = {
        {"webview", false, true}, {"webview", true, true}, {"win32", false, true},  {"cocoa", false, true},
        {"x11", false, true},     {"win32", true, false},  {"x11", true, false},    {"wayland", false, false},
        {"", false, false},       {"Win32", false, false}, {nullptr, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(gui().is_api_supported(plugin(), c.api, c.floating), c.supported)
            << (c.api ? c.api : "null") << (c.floating ? " floating" : "");
    }
}

TEST_F(GuiExtension, ThePreferredApiIsTheWebviewForAHostThatShowsPagesElseTheSystemsOwn) {
#if defined(_WIN32)
    const char* const ownApi = CLAP_WINDOW_API_WIN32;
#else
    const char* const ownApi = CLAP_WINDOW_API_X11;
#endif
    const char* api = nullptr;
    bool floating = true;
    ASSERT_TRUE(gui().get_preferred_api(plugin(), &api, &floating));
    EXPECT_STREQ(api, ownApi);
    EXPECT_FALSE(floating);

    extension.hostWebviewExt = static_cast<const clap_host_webview*>(
        host.clapHost()->get_extension(host.clapHost(), CLAP_EXT_WEBVIEW));
    floating = true;
    ASSERT_TRUE(gui().get_preferred_api(plugin(), &api, &floating));
    EXPECT_STREQ(api, "webview");
    EXPECT_FALSE(floating);
}

// A browser whose work runs only when called, as the Linux view's is.
class GuiExtensionOnTicks : public GuiExtension {
protected:
    GuiExtensionOnTicks() { recorder().pendingWorkCallsNeeded = true; }

    // What the instance's init does with a host that offers timers.
    void offerTimers() {
        extension.service.hostTimers = static_cast<const clap_host_timer_support*>(
            host.clapHost()->get_extension(host.clapHost(), CLAP_EXT_TIMER_SUPPORT));
        ASSERT_NE(extension.service.hostTimers, nullptr);
    }
    void offerFds() {
        extension.service.hostFds = static_cast<const clap_host_posix_fd_support*>(
            host.clapHost()->get_extension(host.clapHost(), CLAP_EXT_POSIX_FD_SUPPORT));
        ASSERT_NE(extension.service.hostFds, nullptr);
    }
#if defined(__linux__)
    // Views made from now on show their work on a descriptor that is
    // readable while `signal` holds something.
    void giveViewsADescriptor() {
        ASSERT_EQ(pipe(signal), 0);
        recorder().viewDescriptor = signal[0];
    }
    void ring() { ASSERT_EQ(write(signal[1], "x", 1), 1); }
    void quieten() {
        char byte = 0;
        ASSERT_EQ(read(signal[0], &byte, 1), 1);
    }
    ~GuiExtensionOnTicks() override {
        extension.closeView();
        for (int end : signal) {
            if (end >= 0) close(end);
        }
    }

    int signal[2] = {-1, -1};
#endif
};

// A scan's stand-in host offers nothing, yet must hear that the editor opens.
TEST_F(GuiExtensionOnTicks, EveryHostHearsTheWindowedApiIsSupported) {
    EXPECT_TRUE(gui().is_api_supported(plugin(), CLAP_WINDOW_API_X11, false));
    const char* api = nullptr;
    bool floating = true;
    ASSERT_TRUE(gui().get_preferred_api(plugin(), &api, &floating));
    EXPECT_TRUE(gui().is_api_supported(plugin(), api, floating)) << api;
}

TEST_F(GuiExtensionOnTicks, AViewWithNothingToWatchNeedsTimers) {
    EXPECT_FALSE(gui().create(plugin(), CLAP_WINDOW_API_X11, false));
    EXPECT_EQ(recorder().liveViews(), 0u);
    EXPECT_TRUE(gui().create(plugin(), CLAP_WINDOW_API_WEBVIEW, false));
}

TEST_F(GuiExtensionOnTicks, AnOpenViewHoldsOneTimerWhoseTicksRunTheBrowser) {
    offerTimers();
    openView(CLAP_WINDOW_API_X11);
    openView(CLAP_WINDOW_API_X11);
    ASSERT_EQ(host.timers.size(), 1u);
    const auto [id, period] = *host.timers.begin();
    EXPECT_EQ(period, 16u);

    EXPECT_FALSE(extension.onTimer(id + 1));
    EXPECT_EQ(recorder().pendingWorkRuns, 0u);
    EXPECT_TRUE(extension.onTimer(id));
    EXPECT_EQ(recorder().pendingWorkRuns, 1u);

    // The browser ends with its view: the timer goes at once.
    gui().destroy(plugin());
    gui().destroy(plugin());
    EXPECT_TRUE(host.timers.empty());
    EXPECT_EQ(host.count(HostRequest::TimerRegister), host.count(HostRequest::TimerUnregister));
    EXPECT_FALSE(extension.onTimer(id));
    EXPECT_EQ(recorder().pendingWorkRuns, 1u);
}

TEST_F(GuiExtensionOnTicks, ATimerTheHostRefusesLeavesNoView) {
    offerTimers();
    clap_host_timer_support refusing = *extension.service.hostTimers;
    refusing.register_timer = [](const clap_host*, std::uint32_t, clap_id*) { return false; };
    extension.service.hostTimers = &refusing;
    EXPECT_FALSE(gui().create(plugin(), CLAP_WINDOW_API_X11, false));
    EXPECT_EQ(extension.view.open(), nullptr);
    EXPECT_EQ(recorder().liveViews(), 0u);
}

TEST_F(GuiExtensionOnTicks, AClosingExtensionGivesItsTimerBack) {
    offerTimers();
    FakePage otherPage;
    clap_plugin otherRecord = recordOf(otherPage);
    auto other = std::make_unique<WebviewGuiExtension>(&otherRecord, host.clapHost());
    other->pluginWebview = &FakePage::table;
    other->service.hostTimers = extension.service.hostTimers;
    ASSERT_TRUE(gui().create(&otherRecord, CLAP_WINDOW_API_X11, false));
    EXPECT_EQ(host.timers.size(), 1u);
    other.reset();
    EXPECT_TRUE(host.timers.empty());
}

#if defined(__linux__)
// Watching the view's descriptor beats ticking: no work runs in vain.
TEST_F(GuiExtensionOnTicks, AHostThatWatchesDescriptorsWatchesTheViewsInsteadOfTicking) {
    offerTimers();
    offerFds();
    giveViewsADescriptor();
    openView(CLAP_WINDOW_API_X11);
    EXPECT_TRUE(host.timers.empty());
    ASSERT_EQ(host.fds.size(), 1u);
    EXPECT_EQ(host.fds.begin()->first, signal[0]);
    EXPECT_EQ(host.fds.begin()->second, CLAP_POSIX_FD_READ | CLAP_POSIX_FD_ERROR);
    EXPECT_FALSE(extension.onFd(signal[1]));
    EXPECT_TRUE(extension.onFd(signal[0]));
    EXPECT_EQ(recorder().pendingWorkRuns, 1u);
    gui().destroy(plugin());
    EXPECT_TRUE(host.fds.empty());
}

// A host with neither: a thread of the plug-in's own waits on the
// descriptor and asks for a main-thread callback, once per wait.
TEST_F(GuiExtensionOnTicks, AHostWithNeitherGetsMainThreadCallbacksWhenTheViewHasWork) {
    giveViewsADescriptor();
    openView(CLAP_WINDOW_API_X11);
    const auto callbacks = [this] { return host.count(HostRequest::Callback); };
    EXPECT_FALSE(extension.onMainThread());
    for (std::size_t round = 1; round <= 2; ++round) {
        ring();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (callbacks() < round && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
        ASSERT_EQ(callbacks(), round);
        // The work takes what the descriptor had; the thread then waits again.
        quieten();
        EXPECT_TRUE(extension.onMainThread());
        EXPECT_EQ(recorder().pendingWorkRuns, round);
        EXPECT_FALSE(extension.onMainThread());
    }
    gui().destroy(plugin());
    EXPECT_EQ(callbacks(), 2u);
}
#endif

// The browser crashed or was killed: the host hears the window is gone, and
// the next create opens a new view. Found while the host calls the view's
// timer or descriptor, the view is closed at the next main-thread callback:
// the host's timers and descriptors never change while it calls one of them.
TEST_F(GuiExtensionOnTicks, AViewWhoseBrowserEndedIsClosedAndTheHostToldAfterTheHostsCall) {
    struct Route {
        const char* name;
        bool fds;
    };
    std::vector<Route> routes{{"timer", false}};
#if defined(__linux__)
    routes.push_back({"descriptor", true});
#endif
    extension.hostGui =
        static_cast<const clap_host_gui*>(host.clapHost()->get_extension(host.clapHost(), CLAP_EXT_GUI));
    for (const Route& route : routes) {
        SCOPED_TRACE(route.name);
        host.guiClosings.clear();
        const auto fire = [&] { route.fds ? host.fireFds(plugin()) : host.fireTimers(plugin()); };
        if (route.fds) {
#if defined(__linux__)
            offerFds();
            giveViewsADescriptor();
            ring();
#endif
        } else {
            offerTimers();
        }
        platform::RecordedView& first = openView(CLAP_WINDOW_API_X11);
        fire();
        EXPECT_EQ(recorder().pendingWorkRuns, 1u);
        first.ended = true;
        host.takeCallbackRequest();
        fire();
        EXPECT_TRUE(first.alive());
        EXPECT_TRUE(host.guiClosings.empty());
        EXPECT_TRUE(host.takeCallbackRequest());
        // Its descriptor turns quiet, so that a host's loop does not spin
        // on it until the callback.
        EXPECT_TRUE(first.endSeen);
        fire();
        EXPECT_EQ(recorder().pendingWorkRuns, 2u) << "an ended view's work ran again";

        EXPECT_TRUE(extension.onMainThread());
        EXPECT_FALSE(first.alive());
        EXPECT_EQ(extension.view.open(), nullptr);
        EXPECT_EQ(host.guiClosings, std::vector<bool>{true});
        EXPECT_TRUE(host.timers.empty());
        EXPECT_TRUE(host.fds.empty());
        EXPECT_FALSE(gui().show(plugin()));
        EXPECT_EQ(host.changesWhileFiring, 0u);
        openView(CLAP_WINDOW_API_X11);
        EXPECT_EQ(host.timers.size() + host.fds.size(), 1u);
        gui().destroy(plugin());
        extension.service.hostTimers = nullptr;
        extension.service.hostFds = nullptr;
        recorder().pendingWorkRuns = 0;
    }
}

TEST_F(GuiExtension, TheWebviewApiOpensNothing) {
    for (bool floating : {false, true}) EXPECT_TRUE(gui().create(plugin(), "webview", floating));
    EXPECT_EQ(extension.view.open(), nullptr);
    EXPECT_TRUE(recorder().views.empty());
    clap_window window{.api = CLAP_WINDOW_API_WIN32, .win32 = handle(0x500)};
    EXPECT_FALSE(gui().set_parent(plugin(), &window));
    EXPECT_FALSE(gui().show(plugin()));
    EXPECT_FALSE(gui().hide(plugin()));
    EXPECT_TRUE(recorder().windowCalls.empty());
}

TEST_F(GuiExtension, EachWindowingApiOpensAViewOnThePluginsOwnPage) {
    for (const char* api : {CLAP_WINDOW_API_WIN32, CLAP_WINDOW_API_COCOA, CLAP_WINDOW_API_X11}) {
        platform::RecordedView& view = openView(api);
        EXPECT_EQ(view.navigations, std::vector<std::string>{kOrigin + "/index.html"}) << api;
        const auto served = view.fetch("/index.html");
        ASSERT_TRUE(served.has_value()) << api;
        EXPECT_EQ(served->bytes, page.pages["/index.html"]);
        EXPECT_EQ(served->mimeType, "text/x-served");
        EXPECT_FALSE(view.fetch("/").has_value());
        EXPECT_TRUE(gui().show(plugin()));
        EXPECT_TRUE(gui().hide(plugin()));
    }
}

TEST_F(GuiExtension, ASecondCreateReplacesTheFirstViewAndDestroyClosesIt) {
    platform::RecordedView& first = openView();
    platform::RecordedView& second = openView(CLAP_WINDOW_API_X11);
    EXPECT_FALSE(first.alive());
    EXPECT_TRUE(second.alive());
    EXPECT_EQ(recorder().liveViews(), 1u);

    gui().destroy(plugin());
    EXPECT_FALSE(second.alive());
    EXPECT_EQ(extension.view.open(), nullptr);
    EXPECT_FALSE(gui().show(plugin()));
    gui().destroy(plugin()); // nothing open: nothing happens
}

// A host that asks to show the page itself while the plug-in's own view is
// open: the view closes, as a create of another api replaces it, and the
// host is treated as one that showed the page from the start: it hears the
// page's own pixels, carries its messages and has no view to show.
TEST_F(GuiExtension, TheWebviewApiClosesAnOpenViewAndTheHostShowsThePage) {
    extension.hostWebviewExt = static_cast<const clap_host_webview*>(
        host.clapHost()->get_extension(host.clapHost(), CLAP_EXT_WEBVIEW));
    struct Case {
        const char* api;
        int scale;
    };
    const Case cases[] = {{CLAP_WINDOW_API_WIN32, 1}, {CLAP_WINDOW_API_X11, 2}, {CLAP_WINDOW_API_COCOA, 3}};
    const Bytes message{1, 2, 3};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.api) + " at " + std::to_string(c.scale));
        recorder().expectedScale = c.scale;
        extension.width = 700;
        extension.height = 420;
        platform::RecordedView& open = openView(c.api);
        ASSERT_TRUE(gui().create(plugin(), CLAP_WINDOW_API_WEBVIEW, false));
        EXPECT_FALSE(open.alive());
        EXPECT_EQ(extension.view.open(), nullptr);
        EXPECT_EQ(hostSize(), Size(700, 420));
        EXPECT_EQ(adjusted({1401, 841}), Size(1401, 841));
        host.pageMessages.clear();
        EXPECT_TRUE(extension.hostWebview->send(host.clapHost(), message.data(), 3));
        EXPECT_EQ(host.pageMessages, std::vector<Bytes>{message});
        EXPECT_FALSE(gui().show(plugin()));
        gui().destroy(plugin());
    }
}

TEST_F(GuiExtension, AFailedCreateKeepsTheOpenView) {
    platform::RecordedView& open = openView();
    const webview_gui::WebviewGui* before = extension.view.open();
    EXPECT_FALSE(gui().create(plugin(), CLAP_WINDOW_API_WIN32, true));
    EXPECT_FALSE(gui().create(plugin(), CLAP_WINDOW_API_WAYLAND, false));
    EXPECT_FALSE(gui().create(plugin(), nullptr, false));
    recorder().refuseViews = true;
    EXPECT_FALSE(gui().create(plugin(), CLAP_WINDOW_API_WIN32, false));
    EXPECT_EQ(extension.view.open(), before);
    EXPECT_TRUE(open.alive());
    EXPECT_EQ(recorder().views.size(), 1u);
}

// A system that refuses what the browser needs: a host with a log hears why,
// once per refused create; one without, or a refusal without a reason,
// hears nothing.
TEST_F(GuiExtension, WhyNoViewOpensGoesToTheHostsLog) {
    recorder().refuseViews = true;
    recorder().refusal = "no pidfd_open here";
    EXPECT_FALSE(gui().create(plugin(), CLAP_WINDOW_API_X11, false));
    // What the instance's init does with a host that offers a log.
    host.offered.log = true;
    extension.hostLog =
        static_cast<const clap_host_log*>(host.clapHost()->get_extension(host.clapHost(), CLAP_EXT_LOG));
    ASSERT_NE(extension.hostLog, nullptr);
    EXPECT_FALSE(gui().create(plugin(), CLAP_WINDOW_API_X11, false));
    recorder().refusal.clear();
    EXPECT_FALSE(gui().create(plugin(), CLAP_WINDOW_API_X11, false));
    using Logged = std::pair<clap_log_severity, std::string>;
    EXPECT_EQ(host.logged, (std::vector<Logged>{{CLAP_LOG_ERROR, "no pidfd_open here"}}));
}

TEST_F(GuiExtension, TheStartAddressFollowsWhatGetUriGives) {
    struct Case {
        std::string uri;
        std::optional<std::int32_t> result;
        std::string start;
    };
    const Case cases[] = {
        {"/index.html", std::nullopt, "/index.html"},
        {"page/main.html", std::nullopt, "/page/main.html"},
        {"C:/ui/index.html", std::nullopt, "C:/ui/index.html"},
        {"/index.html", 0, "data:text/html,get_uri%20error"},
        {"/index.html", -5, "data:text/html,get_uri%20error"},
        {"/index.html", 5000, "data:text/html,URI%20too%20long"},
        {std::string(3000, 'a'), 2047, "/" + std::string(2047, 'a')},
    };
    for (const Case& c : cases) {
        page.uri = c.uri;
        page.uriResult = c.result;
        ASSERT_TRUE(gui().create(plugin(), CLAP_WINDOW_API_WIN32, false));
        EXPECT_EQ(startedAt(), c.start) << c.uri.substr(0, 40);
    }
    extension.pluginWebview = nullptr;
    ASSERT_TRUE(gui().create(plugin(), CLAP_WINDOW_API_WIN32, false));
    EXPECT_EQ(startedAt(), "data:text/html,no%20plugin%20webview%20ext");
    EXPECT_FALSE(recorder().lastView()->fetch("/index.html").has_value());
}

TEST_F(GuiExtension, AFileAddressServesItsDirectory) {
    // Relative to the working directory, where file addresses without a
    // drive lead on this system.
    const std::filesystem::path directory =
        std::string("zelvane_gui_files_") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::create_directories(directory);
    std::ofstream(directory / "index.html", std::ios::binary) << "<p>from disk</p>";
    page.uri = "file:///" + directory.generic_string() + "/index.html";

    platform::RecordedView& view = openView();
    EXPECT_EQ(view.navigations, std::vector<std::string>{kOrigin + "/index.html"});
    const auto served = view.fetch("/index.html");
    std::filesystem::remove_all(directory);
    ASSERT_TRUE(served.has_value());
    EXPECT_EQ(served->bytes,
              (Bytes{'<', 'p', '>', 'f', 'r', 'o', 'm', ' ', 'd', 'i', 's', 'k', '<', '/', 'p', '>'}));
    EXPECT_EQ(served->mimeType, "text/html;charset=utf-8");
}

TEST_F(GuiExtension, SetParentReadsTheWindowAsTheViewsApiHasIt) {
    struct Case {
        const char* api;
        clap_window window;
        WindowHandle expected;
    };
    const Case cases[] = {
        {CLAP_WINDOW_API_WIN32, {.api = CLAP_WINDOW_API_WIN32, .win32 = handle(0x1110)}, handle(0x1110)},
        {CLAP_WINDOW_API_COCOA, {.api = CLAP_WINDOW_API_COCOA, .cocoa = handle(0x2220)}, handle(0x2220)},
        {CLAP_WINDOW_API_X11, {.api = CLAP_WINDOW_API_X11, .x11 = 0x3330ul}, handle(0x3330)},
    };
    for (const Case& c : cases) {
        platform::RecordedView& view = openView(c.api);
        recorder().windowCalls.clear();
        ASSERT_TRUE(gui().set_parent(plugin(), &c.window)) << c.api;
        ASSERT_EQ(recorder().windowCalls.size(), 3u);
        EXPECT_EQ(
            recorder().windowCalls[0],
            (WindowCall{.kind = WindowCall::Kind::setParent, .window = view.window, .parent = c.expected}));
        EXPECT_EQ(recorder().windowCalls[2].window, c.expected);
    }
}

TEST_F(GuiExtension, SetParentRefusesAWindowOfAnotherApi) {
    openView(CLAP_WINDOW_API_X11);
    recorder().windowCalls.clear();
    const clap_window win32{.api = CLAP_WINDOW_API_WIN32, .win32 = handle(0x1110)};
    const clap_window noApi{.api = nullptr, .x11 = 0x10};
    EXPECT_FALSE(gui().set_parent(plugin(), &win32));
    EXPECT_FALSE(gui().set_parent(plugin(), &noApi));
    EXPECT_FALSE(gui().set_parent(plugin(), nullptr));
    EXPECT_TRUE(recorder().windowCalls.empty());
}

TEST_F(GuiExtension, SizesAreKeptWithoutAViewAndFollowedWithOne) {
    std::uint32_t width = 0, height = 0;
    ASSERT_TRUE(gui().get_size(plugin(), &width, &height));
    EXPECT_EQ(width, 400u);
    EXPECT_EQ(height, 250u);

    EXPECT_TRUE(gui().set_size(plugin(), 800, 600));
    ASSERT_TRUE(gui().get_size(plugin(), &width, &height));
    EXPECT_EQ(width, 800u);
    EXPECT_EQ(height, 600u);
    EXPECT_TRUE(recorder().windowCalls.empty());

    // A new view takes the size the host was told, as a host that never
    // calls set_size expects, and follows set_size from then on.
    platform::RecordedView& view = openView();
    EXPECT_TRUE(gui().set_size(plugin(), 640, 480));
    EXPECT_EQ(recorder().windowCalls,
              (std::vector<WindowCall>{moveOf(view, 800, 600), moveOf(view, 640, 480)}));
}

TEST_F(GuiExtension, ResizingIsFreeAndTheTitleIsIgnored) {
    std::uint32_t width = 123, height = 45;
    EXPECT_TRUE(gui().adjust_size(plugin(), &width, &height));
    EXPECT_EQ(width, 123u);
    EXPECT_EQ(height, 45u);
    EXPECT_TRUE(gui().can_resize(plugin()));
    clap_gui_resize_hints hints{false, false, true, 7, 9};
    ASSERT_TRUE(gui().get_resize_hints(plugin(), &hints));
    EXPECT_TRUE(hints.can_resize_horizontally);
    EXPECT_TRUE(hints.can_resize_vertically);
    EXPECT_FALSE(hints.preserve_aspect_ratio);
    EXPECT_EQ(hints.aspect_ratio_width, 0u);
    EXPECT_EQ(hints.aspect_ratio_height, 0u);
    const clap_window window{.api = CLAP_WINDOW_API_WIN32, .win32 = handle(0x10)};
    EXPECT_FALSE(gui().set_transient(plugin(), &window));
    gui().suggest_title(plugin(), "Zelvane");
}

// On a display scaled by 2 the host sizes its window in device pixels: it
// hears the page's CSS size doubled, its sizes are taken back as CSS pixels
// for the page, a proposed size becomes a whole multiple of the scale, and
// the view's window is sized in device pixels.
TEST_F(GuiExtension, OnAScaledDisplayTheHostSpeaksDevicePixels) {
    recorder().expectedScale = 2;
    std::uint32_t width = 0, height = 0;
    ASSERT_TRUE(gui().get_size(plugin(), &width, &height));
    EXPECT_EQ(width, 800u);
    EXPECT_EQ(height, 500u);

    struct Case {
        std::uint32_t proposed, adjusted;
    };
    for (const Case c : {Case{801, 800}, Case{800, 800}, Case{3, 2}, Case{1, 1}, Case{0, 0}}) {
        width = height = c.proposed;
        EXPECT_TRUE(gui().adjust_size(plugin(), &width, &height));
        EXPECT_EQ(width, c.adjusted) << c.proposed;
        EXPECT_EQ(height, c.adjusted) << c.proposed;
    }

    // The page takes the host's size in CSS pixels, covering the window where
    // the size is no multiple, and the host hears back the size it gave.
    struct Sized {
        std::uint32_t deviceWidth, deviceHeight, cssWidth, cssHeight;
    };
    for (const Sized c : {Sized{1401, 841, 701, 421}, Sized{1400, 840, 700, 420}}) {
        EXPECT_TRUE(gui().set_size(plugin(), c.deviceWidth, c.deviceHeight));
        EXPECT_EQ(extension.width, c.cssWidth);
        EXPECT_EQ(extension.height, c.cssHeight);
        ASSERT_TRUE(gui().get_size(plugin(), &width, &height));
        EXPECT_EQ(width, c.deviceWidth);
        EXPECT_EQ(height, c.deviceHeight);
    }

    // A view is made at the size the host was told, and fills the host's
    // window exactly whatever size it gets.
    platform::RecordedView& view = openView();
    EXPECT_TRUE(gui().set_size(plugin(), 1001, 601));
    EXPECT_EQ(recorder().windowCalls,
              (std::vector<WindowCall>{moveOf(view, 1400, 840), moveOf(view, 1001, 601)}));
}

// The editor follows the display's scale, or the host's browser does where
// the host shows the page, never the host's: every api hears that the host's
// scale is ignored.
TEST_F(GuiExtension, TheHostsScaleIsIgnoredWhateverTheApi) {
    EXPECT_FALSE(gui().set_scale(plugin(), 2.0));
    ASSERT_TRUE(gui().create(plugin(), CLAP_WINDOW_API_WEBVIEW, false));
    EXPECT_FALSE(gui().set_scale(plugin(), 2.0));
    gui().destroy(plugin());
    for (const char* api : {CLAP_WINDOW_API_WIN32, CLAP_WINDOW_API_X11}) {
        openView(api);
        EXPECT_FALSE(gui().set_scale(plugin(), 1.0)) << api;
        EXPECT_FALSE(gui().set_scale(plugin(), 2.0)) << api;
    }
}

// A host that shows the page itself embeds it in its own browser, which
// scales it: the sizes it exchanges are the page's own CSS pixels, whatever
// scale the platform expects for a view of the plug-in's own (from
// GDK_SCALE, or as an editor of another instance last told it). Once the
// plug-in's view is in the host's window, the sizes are device pixels again.
TEST_F(GuiExtension, AHostThatShowsThePageHearsItsOwnPixelsAtAnyScale) {
    extension.hostWebviewExt = static_cast<const clap_host_webview*>(
        host.clapHost()->get_extension(host.clapHost(), CLAP_EXT_WEBVIEW));
    for (const int scale : {1, 2, 3}) {
        recorder().expectedScale = scale;
        extension.width = 700;
        extension.height = 420;
        EXPECT_EQ(hostSize(), Size(700, 420)) << "before create, at " << scale;
        ASSERT_TRUE(gui().create(plugin(), CLAP_WINDOW_API_WEBVIEW, false));
        EXPECT_EQ(hostSize(), Size(700, 420)) << scale;
        EXPECT_EQ(adjusted({1401, 841}), Size(1401, 841)) << scale;
        EXPECT_EQ(adjusted({UINT32_MAX, UINT32_MAX}), Size(UINT32_MAX, UINT32_MAX)) << scale;
        EXPECT_TRUE(gui().set_size(plugin(), 1401, 841));
        EXPECT_EQ(extension.width, 1401u) << scale;
        EXPECT_EQ(extension.height, 841u) << scale;
        EXPECT_EQ(hostSize(), Size(1401, 841)) << scale;
        gui().destroy(plugin());
    }

    // The plug-in's own view speaks device pixels at the scale it draws at.
    extension.width = 700;
    extension.height = 420;
    openView(CLAP_WINDOW_API_X11);
    EXPECT_EQ(hostSize(), Size(2100, 1260));
    EXPECT_EQ(adjusted({1401, 841}), Size(1401, 840));
    gui().destroy(plugin());

    // A host without a browser of its own hears device pixels before create.
    extension.hostWebviewExt = nullptr;
    EXPECT_EQ(hostSize(), Size(2100, 1260));
}

// A view's window takes no side past 8192 device pixels (WebKit draws a
// larger one for seconds on end): the view is never given more, a
// proposed size is brought within it, and the host hears the size the
// window has. At a scale, the largest is a whole number of CSS pixels. A
// normal size afterwards is followed as ever.
TEST_F(GuiExtension, SizesPastTheLargestWindowAreBroughtWithinIt) {
    struct Case {
        int scale;
        std::uint32_t asked, largest;
    };
    const Case cases[] = {
        {1, UINT32_MAX, 8192}, {1, 65536, 8192}, {1, 32767, 8192},
        {1, 8193, 8192},       {1, 8192, 8192},  {2, UINT32_MAX, 8192},
        {3, UINT32_MAX, 8190}, {3, 8192, 8190},  {8, UINT32_MAX, 8192},
    };
    for (const Case& c : cases) {
        recorder().expectedScale = c.scale;
        platform::RecordedView& view = openView(CLAP_WINDOW_API_X11);
        Size proposed{c.asked, c.asked};
        ASSERT_TRUE(gui().adjust_size(plugin(), &proposed.first, &proposed.second));
        EXPECT_EQ(proposed, Size(c.largest, c.largest)) << c.scale << " " << c.asked;

        recorder().windowCalls.clear();
        ASSERT_TRUE(gui().set_size(plugin(), c.asked, c.asked));
        EXPECT_EQ(hostSize(), Size(c.largest, c.largest)) << c.scale << " " << c.asked;
        EXPECT_EQ(extension.width, c.largest / static_cast<std::uint32_t>(c.scale));
        ASSERT_TRUE(gui().set_size(plugin(), 800, 480));
        EXPECT_EQ(hostSize(), Size(800, 480));
        EXPECT_EQ(recorder().windowCalls, (std::vector<WindowCall>{moveOf(view, static_cast<int>(c.largest),
                                                                          static_cast<int>(c.largest)),
                                                                   moveOf(view, 800, 480)}))
            << c.scale << " " << c.asked;

        // A page larger than the largest window, as a host that showed it
        // itself may have left it, is told within it too.
        extension.width = UINT32_MAX;
        EXPECT_EQ(hostSize().first, c.largest);
        gui().destroy(plugin());
        extension.width = 400;
    }
}

// The display's scale becomes known, or changes, while the view is open:
// the host is asked for the page's size at the new scale. A host that
// refuses keeps its window, and the page takes what the window holds.
TEST_F(GuiExtension, AScaleTheViewTellsAsksTheHostForThePagesSize) {
    extension.hostGui =
        static_cast<const clap_host_gui*>(host.clapHost()->get_extension(host.clapHost(), CLAP_EXT_GUI));
    ASSERT_NE(extension.hostGui, nullptr);
    extension.width = 700;
    extension.height = 420;
    int pageRedraws = 0;
    extension.requestEntireState = [&pageRedraws] { ++pageRedraws; };
    platform::RecordedView& view = openView();
    EXPECT_EQ(hostSize(), Size(700, 420));

    ASSERT_TRUE(view.tellScale(2));
    EXPECT_EQ(host.resizeRequests, (std::vector<Size>{{1400, 840}}));
    EXPECT_EQ(hostSize(), Size(1400, 840));
    ASSERT_FALSE(recorder().windowCalls.empty());
    EXPECT_EQ(recorder().windowCalls.back(), moveOf(view, 1400, 840));
    EXPECT_EQ(extension.width, 700u) << "the page keeps its size";
    EXPECT_EQ(pageRedraws, 1) << "the page's canvases are drawn anew at the new scale";

    // The same scale again asks nothing.
    view.tellScale(2);
    EXPECT_EQ(host.resizeRequests.size(), 1u);
    EXPECT_EQ(pageRedraws, 1);

    host.resizesAccepted = false;
    const std::size_t calls = recorder().windowCalls.size();
    view.tellScale(3);
    EXPECT_EQ(host.resizeRequests.back(), Size(2100, 1260));
    EXPECT_EQ(recorder().windowCalls.size(), calls) << "the window stays as the host keeps it";
    EXPECT_EQ(extension.width, 467u);
    EXPECT_EQ(extension.height, 280u);
    EXPECT_EQ(hostSize(), Size(1400, 840)) << "the host hears of the window it kept";
    EXPECT_EQ(pageRedraws, 2);

    // Closed, the sizes are the platform's expected scale's again.
    gui().destroy(plugin());
    EXPECT_EQ(hostSize(), Size(467, 280));
}

TEST_F(GuiExtension, HostSideSendGoesToTheViewElseTheHostElseNowhere) {
    const Bytes message{1, 2, 3};
    const clap_host_webview& send = *extension.hostWebview;
    EXPECT_FALSE(send.send(host.clapHost(), message.data(), 3));

    extension.hostWebviewExt = static_cast<const clap_host_webview*>(
        host.clapHost()->get_extension(host.clapHost(), CLAP_EXT_WEBVIEW));
    EXPECT_TRUE(send.send(host.clapHost(), message.data(), 3));
    EXPECT_EQ(host.pageMessages, std::vector<Bytes>{message});

    platform::RecordedView& view = openView();
    EXPECT_TRUE(send.send(host.clapHost(), message.data(), 3));
    EXPECT_EQ(host.pageMessages.size(), 1u);
    EXPECT_EQ(view.evaluations, std::vector<std::string>{"_WebviewGui_send64(\"AQID\");"});
}

TEST_F(GuiExtension, ThePagesMessagesReachThePluginsReceive) {
    openView();
    const Bytes message = patterned(300);
    recorder().lastView()->callBound("_WebviewGui_receive64", {encodeBase64(message.data(), message.size())});
    EXPECT_EQ(page.received, std::vector<Bytes>{message});
    extension.pluginWebview = nullptr;
    recorder().lastView()->callBound("_WebviewGui_receive64", {std::string("AQID")});
    EXPECT_EQ(page.received.size(), 1u);
}

TEST_F(GuiExtension, AnUnknownPluginGetsEveryCallbacksFailureAndNothingIsTouched) {
    openView();
    recorder().windowCalls.clear();
    FakePage otherPage;
    const clap_plugin stranger = recordOf(otherPage);
    const clap_plugin_gui& table = gui();

    EXPECT_FALSE(table.is_api_supported(&stranger, "webview", false));
    const char* api = "untouched";
    bool floating = true;
    EXPECT_FALSE(table.get_preferred_api(&stranger, &api, &floating));
    EXPECT_STREQ(api, "untouched");
    EXPECT_TRUE(floating);
    EXPECT_FALSE(table.create(&stranger, "win32", false));
    table.destroy(&stranger);
    EXPECT_FALSE(table.set_scale(&stranger, 1.0));
    std::uint32_t width = 11, height = 22;
    EXPECT_FALSE(table.get_size(&stranger, &width, &height));
    EXPECT_EQ(width, 11u);
    EXPECT_EQ(height, 22u);
    EXPECT_FALSE(table.can_resize(&stranger));
    clap_gui_resize_hints hints{false, false, true, 7, 9};
    EXPECT_FALSE(table.get_resize_hints(&stranger, &hints));
    EXPECT_TRUE(hints.preserve_aspect_ratio);
    EXPECT_FALSE(table.adjust_size(&stranger, &width, &height));
    EXPECT_FALSE(table.set_size(&stranger, 1, 2));
    const clap_window window{.api = CLAP_WINDOW_API_WIN32, .win32 = handle(0x10)};
    EXPECT_FALSE(table.set_parent(&stranger, &window));
    EXPECT_FALSE(table.set_transient(&stranger, &window));
    table.suggest_title(&stranger, "x");
    EXPECT_FALSE(table.show(&stranger));
    EXPECT_FALSE(table.hide(&stranger));
    EXPECT_FALSE(table.is_api_supported(nullptr, "webview", false));

    const clap_host otherHost{};
    EXPECT_FALSE(extension.hostWebview->send(&otherHost, "x", 1));

    EXPECT_NE(extension.view.open(), nullptr);
    EXPECT_EQ(recorder().views.size(), 1u);
    EXPECT_TRUE(recorder().windowCalls.empty());
    EXPECT_EQ(extension.width, 400u);
    EXPECT_EQ(extension.height, 250u);
}

TEST_F(GuiExtension, ADestroyedExtensionLeavesTheRegistryAndClosesItsView) {
    FakePage otherPage;
    clap_plugin otherRecord = recordOf(otherPage);
    auto other = std::make_unique<WebviewGuiExtension>(&otherRecord, nullptr);
    other->pluginWebview = &FakePage::table;
    ASSERT_TRUE(gui().create(&otherRecord, CLAP_WINDOW_API_WIN32, false));
    platform::RecordedView& view = *recorder().lastView();

    other.reset();
    EXPECT_FALSE(view.alive());
    std::uint32_t width = 0, height = 0;
    EXPECT_FALSE(gui().get_size(&otherRecord, &width, &height));
    EXPECT_FALSE(gui().create(&otherRecord, CLAP_WINDOW_API_WIN32, false));
    EXPECT_TRUE(gui().get_size(plugin(), &width, &height));
}

TEST_F(GuiExtension, TheHostEntryNamesTheLaterExtensionAndPassesBackWhenItGoes) {
    FakePage laterPage;
    clap_plugin laterRecord = recordOf(laterPage);
    auto later = std::make_unique<WebviewGuiExtension>(&laterRecord, host.clapHost());
    later->pluginWebview = &FakePage::table;
    // The later extension routes to a view of its own, the first one to the
    // host, so the route shows which one the host entry names.
    ASSERT_TRUE(gui().create(&laterRecord, CLAP_WINDOW_API_WIN32, false));
    platform::RecordedView& laterView = *recorder().lastView();
    extension.hostWebviewExt = static_cast<const clap_host_webview*>(
        host.clapHost()->get_extension(host.clapHost(), CLAP_EXT_WEBVIEW));
    const Bytes message{9};

    EXPECT_TRUE(extension.hostWebview->send(host.clapHost(), message.data(), 1));
    EXPECT_EQ(laterView.evaluations.size(), 1u);
    EXPECT_EQ(host.count(HostRequest::WebviewSend), 0u);

    later.reset();
    EXPECT_TRUE(extension.hostWebview->send(host.clapHost(), message.data(), 1));
    EXPECT_EQ(host.count(HostRequest::WebviewSend), 1u);
}

} // namespace
} // namespace zelvane

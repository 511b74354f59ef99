// The plug-in's own editor on Linux: views of the editor's own process in
// the test host's X11 windows, on the display tools/test.sh starts; hosts
// that run GTK 2, GTK 3, GTK 4 or no toolkit, and that offer descriptor
// watching, timers or neither.
#include "editor/base64.h"
#include "editor/platform/pidfd.h"
#include "editor/platform/platform.h"
#include "editor/platform/view_frames.h"
#include "plugin/clap_abi.h"
#include "tests/gui/x11_test_editor.h"
#include "tests/support/bridge_tap_platform.h"
#include "tests/support/clap_audio_block.h"
#include "tests/support/clap_event_lists.h"
#include "tests/support/clap_plugin_instance.h"
#include "tests/support/clap_test_host.h"
#include "tests/support/exit_test.h"
#include "tests/support/host_loop.h"
#include "tests/support/process_census.h"
#include "tests/support/standard_error_capture.h"
#include "tests/support/x11_host_window.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <dlfcn.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Every process id kill() was given while `killsNoted` is set: the plug-in
// is linked into this program, so its calls come here.
std::atomic<bool> killsNoted{false};
std::array<std::atomic<pid_t>, 64> killedIds{};
std::atomic<std::size_t> killCount{0};

} // namespace

extern "C" int kill(pid_t pid, int signal) noexcept {
    if (killsNoted.load()) {
        const std::size_t index = killCount.fetch_add(1);
        if (index < killedIds.size()) killedIds[index].store(pid);
    }
    return static_cast<int>(syscall(SYS_kill, pid, signal));
}

namespace zelvane {
namespace {

using namespace std::chrono_literals;
using test::askPage;
using test::BridgeTap;
using test::Editor;
using test::HostRequest;
using test::kPageAnswer;
using test::kPageLoad;
using test::openAndWaitForThePage;
using test::ShownEditor;
using test::X11HostWindow;

// Whether a CBOR message is an array whose first item is the text `name`.
bool isNamed(const std::vector<std::uint8_t>& message, std::string_view name) {
    if (message.size() < 2 + name.size() || (message[0] & 0xE0) != 0x80) return false;
    if (message[1] != 0x60 + name.size()) return false;
    return std::string_view(reinterpret_cast<const char*>(message.data() + 2), name.size()) == name;
}

// The page drawn in the host's window: hardly any of the host's background
// left, and the many colours of text and dials.
void expectThePageDrawn(const test::WindowPicture& picture) {
    EXPECT_LT(picture.shareOf(X11HostWindow::kBackground), 0.02);
    EXPECT_GT(picture.colourCount(), 20u);
    ASSERT_FALSE(picture.pixels.empty());
    EXPECT_LT(picture.shareOf(picture.pixels[picture.pixels.size() / 2]), 0.95) << "one colour: blank";
}

// The text and the dial's centre of the first range parameter on the page.
constexpr char kFirstDial[] = R"js((() => {
  const label = document.querySelector('.param-range');
  const dial = label.querySelector('.param-range-value').getBoundingClientRect();
  _zelvaneTestReport(JSON.stringify({
    name: label.querySelector('.param-range-name').textContent,
    text: label.querySelector('.param-range-text').textContent,
    x: Math.round(dial.left + dial.width / 2), y: Math.round(dial.top + dial.height / 2)}));
})();)js";

// A field of the flat JSON object kFirstDial reports.
std::string fieldOf(const std::string& json, const std::string& key) {
    const std::string start = "\"" + key + "\":";
    const std::size_t at = json.find(start);
    if (at == std::string::npos) return {};
    std::size_t from = at + start.size();
    const bool quoted = json[from] == '"';
    if (quoted) ++from;
    const std::size_t end = json.find(quoted ? '"' : ',', from);
    return json.substr(from, (end == std::string::npos ? json.size() - 1 : end) - from);
}

// What a host heard of one parameter, in order, with repeated values as one:
// "begin values end" for a drag.
std::string dragAsHeard(const test::OutputEvents& heard, clap_id id) {
    std::string said;
    for (std::size_t index = 0; index < heard.size(); ++index) {
        const std::uint16_t type = heard.header(index).type;
        const clap_id of = type == CLAP_EVENT_PARAM_VALUE
                               ? heard.as<clap_event_param_value>(index).param_id
                               : heard.as<clap_event_param_gesture>(index).param_id;
        if (of != id) continue;
        const char* word = type == CLAP_EVENT_PARAM_GESTURE_BEGIN ? "begin"
                           : type == CLAP_EVENT_PARAM_GESTURE_END ? "end"
                                                                  : "values";
        if (!said.ends_with(word)) said += said.empty() ? word : std::string(" ") + word;
    }
    return said;
}

// The whole round of an editor in a host without "clap.webview/3": the page
// loads and draws in the host's window at its own size, a host change shows
// on it, a drag on a dial reaches the host as one gesture, meters arrive
// while audio runs, the page follows the host's window.
void openAndTalkOverTheBridge(const std::string& effect, const std::string& hostName,
                              test::HostExtensions offered, bool hostRunsGtk3) {
    SCOPED_TRACE(effect);
    ShownEditor opened(effect, offered);
    ASSERT_NE(opened.tap, nullptr);
    Editor& editor = opened.editor;
    X11HostWindow& window = opened.window;
    BridgeTap& page = *opened.scope.platform.taps.back();

    // The entire state reached the page and was drawn.
    ASSERT_TRUE(test::runHostLoop({editor.hosted()}, kPageLoad, [&] {
        return askPage(editor, page,
                       "_zelvaneTestReport(String(document.querySelectorAll('.param-range').length));")
                   .value_or("0") != "0";
    })) << "the page never showed the parameters";
    test::WindowPicture picture;
    test::runHostLoop({editor.hosted()}, kPageAnswer, [&] {
        picture = window.picture();
        return test::pageDrawn(picture);
    });
    picture.writePpm(test::artifactPath(hostName + "-" + effect + ".ppm"));
    expectThePageDrawn(picture);

    // The page runs under the Linux view's own secure origin.
    EXPECT_EQ(askPage(editor, page, "_zelvaneTestReport(location.href + ' ' + window.isSecureContext);"),
              std::string(platform::kZelvaneSchemeOrigin) + "/index.html true");

    // A resource the plug-in does not have is refused at once, not left open.
    EXPECT_EQ(askPage(editor, page,
                      "fetch('/missing.js').then((r) => _zelvaneTestReport('status ' + r.status),"
                      " () => _zelvaneTestReport('refused'));"),
              "refused");

    // A host change shows on the page.
    const std::optional<std::string> dial = askPage(editor, page, kFirstDial);
    ASSERT_TRUE(dial.has_value());
    const clap_id id = editor.instance.paramIdNamed(fieldOf(*dial, "name"));
    ASSERT_NE(id, 0u) << *dial;
    const auto* params = editor.instance.extension<clap_plugin_params>(CLAP_EXT_PARAMS);
    double value = 0.0;
    ASSERT_TRUE(params->get_value(editor.plugin(), id, &value));
    test::InputEvents changes;
    changes.push(test::paramValueEvent(0, id, value < 0.5 ? 0.9 : 0.1));
    test::OutputEvents reports;
    params->flush(editor.plugin(), changes.list(), reports.list());
    std::string shown;
    ASSERT_TRUE(test::runHostLoop({editor.hosted()}, kPageAnswer,
                                  [&] {
                                      const std::optional<std::string> now =
                                          askPage(editor, page, kFirstDial);
                                      shown = now ? fieldOf(*now, "text") : "";
                                      return now && shown != fieldOf(*dial, "text");
                                  }))
        << "the page still shows " << fieldOf(*dial, "text");

    // A user's drag up the dial reaches the parameter.
    double beforeDrag = 0.0;
    ASSERT_TRUE(params->get_value(editor.plugin(), id, &beforeDrag));
    const std::size_t flushes = editor.host.count(HostRequest::ParamsFlush);
    const int x = std::stoi(fieldOf(*dial, "x"));
    const int y = std::stoi(fieldOf(*dial, "y"));
    window.pointerTo(x, y);
    test::runHostLoopFor({editor.hosted()}, 100ms);
    window.primaryButton(true);
    test::runHostLoopFor({editor.hosted()}, 100ms);
    const int direction = beforeDrag > 0.5 ? 1 : -1; // towards the middle of the range
    for (int step = 1; step <= 6; ++step) {
        window.pointerTo(x, y + direction * 10 * step);
        test::runHostLoopFor({editor.hosted()}, 50ms);
    }
    window.primaryButton(false);
    // The host hears the drag as one gesture: begin, values, end. (It must
    // not read the value meanwhile: a read counts as the value reported.)
    test::InputEvents none;
    test::OutputEvents heard;
    ASSERT_TRUE(test::runHostLoop({editor.hosted()}, kPageAnswer, [&] {
        params->flush(editor.plugin(), none.list(), heard.list());
        return heard.size() > 0 && heard.header(heard.size() - 1).type == CLAP_EVENT_PARAM_GESTURE_END;
    })) << "the drag's gesture never ended at the host";
    EXPECT_EQ(dragAsHeard(heard, id), "begin values end");
    EXPECT_GT(editor.host.count(HostRequest::ParamsFlush), flushes);
    double afterDrag = beforeDrag;
    ASSERT_TRUE(params->get_value(editor.plugin(), id, &afterDrag));
    EXPECT_NE(afterDrag, beforeDrag);

    // Meters: the page asks for them, audio runs, they arrive on the page.
    ASSERT_TRUE(editor.plugin()->activate(editor.plugin(), 48000.0, 1, 256));
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        ASSERT_TRUE(editor.plugin()->start_processing(editor.plugin()));
        test::AudioBlock block(2, 256);
        std::vector<float> noise(256);
        std::uint32_t seed = 1;
        while (!stop.load()) {
            for (float& sample : noise)
                sample = static_cast<float>((seed = seed * 1664525u + 1013904223u) >> 8) / 16777216.0f - 0.5f;
            block.setInput(noise);
            editor.plugin()->process(editor.plugin(), &block.process(nullptr, nullptr));
            std::this_thread::sleep_for(5ms);
        }
        editor.plugin()->stop_processing(editor.plugin());
    });
    const bool metered = test::runHostLoop({editor.hosted()}, kPageAnswer, [&] {
        const auto named = [](std::string_view name) {
            return [name](const std::vector<std::uint8_t>& message) { return isNamed(message, name); };
        };
        return std::any_of(page.fromPage.begin(), page.fromPage.end(), named("meters")) &&
               std::any_of(page.toPage.begin(), page.toPage.end(), named("meters"));
    });
    stop.store(true);
    audio.join();
    EXPECT_TRUE(metered) << "no meters reached the page";
    editor.plugin()->deactivate(editor.plugin());

    // The host resizes its window and tells the plug-in nothing: the page
    // follows the window.
    window.resize(static_cast<int>(editor.width) + 120, static_cast<int>(editor.height) + 80);
    EXPECT_TRUE(test::runHostLoop({editor.hosted()}, kPageAnswer, [&] {
        return window.picture().shareOf(X11HostWindow::kBackground) < 0.02;
    })) << "the page did not follow the host's window";

    // GTK 3 (unless the host runs it) and WebKitGTK stayed in the editor's process.
    EXPECT_EQ(test::mapsFileNamed("libgtk-3.so"), hostRunsGtk3);
    EXPECT_FALSE(test::mapsFileNamed("libwebkit2gtk"));

    editor.close();
    EXPECT_EQ(page.view, nullptr);
    EXPECT_TRUE(editor.host.timers.empty());
    EXPECT_TRUE(editor.host.fds.empty());
    EXPECT_TRUE(test::childProcessesGoneWithin(kPageAnswer));
}

// A host as found on Linux: the toolkit it started in its own process
// (none, or the library whose gtk_init_check it ran) and the ways it offers
// to run the plug-in's work.
struct ToolkitHost {
    const char* name;
    const char* toolkit;
    bool initTakesArguments;
    test::HostExtensions offered;
};

// Qtractor and Ardour run GTK 2, Zrythm GTK 4, REAPER GTK 3, Bitwig none.
const ToolkitHost kToolkitHosts[] = {
    {"no-toolkit", nullptr, false, {}},
    {"gtk2", "libgtk-x11-2.0.so.0", true, {.timerSupport = true}},
    {"gtk3", "libgtk-3.so.0", true, {.posixFdSupport = true}},
    {"gtk4", "libgtk-4.so.1", false, {.timerSupport = true, .posixFdSupport = true}},
};

// Starts the host's toolkit in this process, as the host program did.
void startToolkit(const ToolkitHost& host) {
    if (host.toolkit == nullptr) return;
    void* library = dlopen(host.toolkit, RTLD_NOW | RTLD_GLOBAL);
    ASSERT_NE(library, nullptr) << dlerror();
    void* initCheck = dlsym(library, "gtk_init_check");
    ASSERT_NE(initCheck, nullptr);
    using WithArguments = int (*)(int*, char***);
    using WithoutArguments = int (*)();
    // On a display that offers no session bus, the toolkit would autolaunch
    // one for this process as it starts, and that bus would outlive the
    // test. The editor's process is then given the host's environment as it
    // was.
    const bool busNamed = std::getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr;
    if (!busNamed) setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    const int started = host.initTakesArguments ? reinterpret_cast<WithArguments>(initCheck)(nullptr, nullptr)
                                                : reinterpret_cast<WithoutArguments>(initCheck)();
    if (!busNamed) unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ASSERT_NE(started, 0) << host.toolkit;
}

class X11Editor : public ::testing::TestWithParam<ToolkitHost> {};

// Each host in a process of its own, which its toolkit cannot leave.
TEST_P(X11Editor, OpensThreeEffectsInTheHostsWindowAndTalksOverTheBridge) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const ToolkitHost& host = GetParam();
    EXPECT_EXIT(
        {
            startToolkit(host);
            for (const char* effect : {"octaver", "decay-scale", "frequency-snap"})
                openAndTalkOverTheBridge(effect, host.name, host.offered,
                                         host.toolkit != nullptr &&
                                             std::strcmp(host.toolkit, "libgtk-3.so.0") == 0);
            std::fprintf(stderr, "%s host: %s\n", host.name,
                         ::testing::Test::HasFailure() ? "failed" : "held");
            test::endExitTest();
        },
        ::testing::ExitedWithCode(0), "held");
}

INSTANTIATE_TEST_SUITE_P(LinuxHosts, X11Editor, ::testing::ValuesIn(kToolkitHosts), [](const auto& testInfo) {
    std::string name = testInfo.param.name;
    std::erase(name, '-');
    return name;
});

TEST(X11EditorLifecycle, ClosesAndReopensThreeTimes) {
    test::BridgeTapScope scope;
    Editor editor("swell");
    X11HostWindow window(static_cast<int>(editor.width), static_cast<int>(editor.height));
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const BridgeTap* tap = nullptr;
        openAndWaitForThePage(editor, window, tap, scope.platform);
        EXPECT_EQ(editor.host.timers.size(), 1u);
        editor.close();
        EXPECT_EQ(tap->view, nullptr);
        // The timer is gone at once, the editor's process a moment later
        // without the host's loop; the X server takes the window away when
        // it sees the process's connection end.
        EXPECT_TRUE(editor.host.timers.empty());
        EXPECT_TRUE(test::childProcessesGoneWithin(kPageAnswer));
        EXPECT_TRUE(test::runHostLoop({editor.hosted()}, 10s, [&] {
            return window.picture().shareOf(X11HostWindow::kBackground) > 0.99;
        })) << "the page stayed in the host's window";
    }
    EXPECT_EQ(editor.host.count(HostRequest::TimerRegister), 3u);
}

TEST(X11EditorLifecycle, ClosingBeforeThePageLoadedHarmsNothing) {
    test::BridgeTapScope scope;
    Editor editor("octaver");
    X11HostWindow window(static_cast<int>(editor.width), static_cast<int>(editor.height));
    for (const auto before : {0ms, 50ms, 200ms}) {
        ASSERT_TRUE(editor.open(window));
        test::runHostLoopFor({editor.hosted()}, before);
        editor.close();
    }
    const BridgeTap* tap = nullptr;
    openAndWaitForThePage(editor, window, tap, scope.platform);
    editor.close();
}

TEST(X11EditorLifecycle, TwoInstancesShowTheirOwnPagesAtOnce) {
    test::TwoShownEditors two;
    ASSERT_TRUE(two.ready());
    Editor& octaver = two.octaver;
    Editor& swell = two.swell;
    const BridgeTap& octaverPage = *two.octaverPage;
    const BridgeTap& swellPage = *two.swellPage;
    const std::vector<test::HostedPlugin> both = two.hosted();
    const std::string header = "_zelvaneTestReport(document.getElementById('header').textContent);";
    ASSERT_TRUE(test::runHostLoop(both, kPageLoad, [&] {
        const auto shows = [](const std::optional<std::string>& text, const char* name) {
            return text.has_value() && text->ends_with(name);
        };
        return shows(askPage(octaver, octaverPage, header), octaver.plugin()->desc->name) &&
               shows(askPage(swell, swellPage, header), swell.plugin()->desc->name);
    })) << "each page should show its own effect";
    ASSERT_TRUE(test::runHostLoop(both, kPageLoad, [&] {
        return two.first.picture().shareOf(X11HostWindow::kBackground) < 0.02 &&
               two.second.picture().shareOf(X11HostWindow::kBackground) < 0.02;
    }));
    octaver.close();
    EXPECT_NE(swellPage.view, nullptr);
    EXPECT_TRUE(askPage(swell, swellPage, header).has_value());
    swell.close();
}

// The editor's process ends quietly too: GDK, which hears late that X took
// the editor's window away with the host's, neither warns of that nor meets
// an X error outside a trap, which its handler would print on the host's
// standard error before it ended the editor (it sets the pointer's cursor
// anew on the window the pointer was over, and sizes and draws the window
// for the host's last size, gone by then).
TEST(X11EditorLifecycle, AHostThatDestroysItsWindowFirstHarmsNothing) {
    test::BridgeTapScope scope;
    Editor editor("octaver");
    const test::StandardErrorCapture editorsErrors;
    // Destroyed while the editor's process runs on, and just before the gui is.
    for (const bool runBetween : {true, false}) {
        SCOPED_TRACE(runBetween ? "ticks between" : "gui destroyed at once");
        auto window =
            std::make_unique<X11HostWindow>(static_cast<int>(editor.width), static_cast<int>(editor.height));
        const BridgeTap* tap = nullptr;
        openAndWaitForThePage(editor, *window, tap, scope.platform);
        window->pointerTo(window->width() / 2, window->height() / 2);
        editor.gui->set_size(editor.plugin(), 600, 400);
        window->destroy();
        if (runBetween) test::runHostLoopFor({editor.hosted()}, 500ms);
        editor.gui->set_size(editor.plugin(), 300, 200);
        editor.close();
    }
    // The plug-in still opens editors.
    X11HostWindow window(static_cast<int>(editor.width), static_cast<int>(editor.height));
    const BridgeTap* tap = nullptr;
    openAndWaitForThePage(editor, window, tap, scope.platform);
    editor.close();
    EXPECT_TRUE(test::childProcessesGoneWithin(kPageAnswer));
    const std::string written = editorsErrors.text();
    EXPECT_EQ(written.find("X Window System error"), std::string::npos) << written;
    EXPECT_EQ(written.find("unexpectedly destroyed"), std::string::npos) << written;
}

// What every signal's disposition is: handler and flags.
std::vector<std::pair<void*, int>> signalDispositions() {
    std::vector<std::pair<void*, int>> dispositions;
    for (int number = 1; number < NSIG; ++number) {
        struct sigaction action {};
        if (sigaction(number, nullptr, &action) != 0) continue;
        dispositions.emplace_back(reinterpret_cast<void*>(action.sa_handler), action.sa_flags);
    }
    return dispositions;
}

// In a process of its own: with the user's locale set to one GTK would switch
// to, and SIGCHLD ignored as some hosts have it.
TEST(X11EditorProcess, OpeningKeepsTheHostsLocaleAndSignalDispositions) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("LC_ALL", "C.UTF-8", 1);
            signal(SIGCHLD, SIG_IGN);
            const std::string before = std::setlocale(LC_ALL, nullptr);
            const auto dispositions = signalDispositions();
            {
                ShownEditor shown("octaver");
                shown.editor.close();
            }
            const bool signalsKept = signalDispositions() == dispositions;
            test::childProcessesGoneWithin(kPageAnswer);
            const std::size_t children = test::childProcesses().size();
            const std::string after = std::setlocale(LC_ALL, nullptr);
            std::fprintf(stderr, "locale before %s, after %s; signals %s; %zu children\n", before.c_str(),
                         after.c_str(), signalsKept ? "kept" : "changed", children);
            test::endExitTest();
        },
        ::testing::ExitedWithCode(0), "locale before C, after C; signals kept; 0 children");
}

// The editor's process killed while open: the host is told its window is
// gone, nothing is left unreaped, the effect processes on and the editor
// opens again.
TEST(X11EditorProcess, AKilledEditorIsReportedClosedAndOpensAgain) {
    ShownEditor shown("octaver");
    ASSERT_TRUE(shown.ready());
    Editor& editor = shown.editor;
    const std::vector<pid_t> children = test::childProcesses();
    ASSERT_EQ(children.size(), 1u);
    ASSERT_EQ(kill(children.front(), SIGKILL), 0);
    ASSERT_TRUE(test::runHostLoop({editor.hosted()}, kPageAnswer, [&] {
        return !editor.host.guiClosings.empty();
    })) << "the host never heard the editor closed";
    EXPECT_EQ(editor.host.guiClosings, std::vector<bool>{true});
    EXPECT_TRUE(test::childProcessesGoneWithin(kPageAnswer));
    EXPECT_TRUE(editor.host.timers.empty());
    EXPECT_FALSE(editor.gui->show(editor.plugin()));

    ASSERT_TRUE(editor.plugin()->activate(editor.plugin(), 48000.0, 1, 256));
    ASSERT_TRUE(editor.plugin()->start_processing(editor.plugin()));
    test::AudioBlock block(2, 256);
    block.setInput(std::vector<float>(256, 0.25f));
    EXPECT_EQ(editor.plugin()->process(editor.plugin(), &block.process(nullptr, nullptr)),
              CLAP_PROCESS_CONTINUE);
    EXPECT_TRUE(block.outputsFinite());
    editor.plugin()->stop_processing(editor.plugin());
    editor.plugin()->deactivate(editor.plugin());

    openAndWaitForThePage(editor, shown.window, shown.tap, shown.scope.platform);
    editor.close();
    EXPECT_EQ(editor.host.guiClosings.size(), 1u);
}

// A drawn editor whose process and WebKit's are stopped, as hung ones are:
// destroy returns at once, and none of them is left after it.
TEST(X11EditorProcess, DestroyReturnsAtOnceAndEndsAStoppedEditorWithWebKitsProcesses) {
    ShownEditor shown("octaver");
    ASSERT_TRUE(shown.ready());
    Editor& editor = shown.editor;
    const std::vector<pid_t> editors = test::childProcesses();
    ASSERT_EQ(editors.size(), 1u);
    std::vector<pid_t> stopped = test::childProcesses(editors.front());
    ASSERT_FALSE(stopped.empty()) << "WebKit started no process of its own";
    stopped.push_back(editors.front());
    for (const pid_t pid : stopped) ASSERT_EQ(kill(pid, SIGSTOP), 0);

    const auto closing = std::chrono::steady_clock::now();
    editor.close();
    EXPECT_LT(std::chrono::steady_clock::now() - closing, 500ms);
    const auto until = std::chrono::steady_clock::now() + kPageAnswer;
    while (std::any_of(stopped.begin(), stopped.end(), test::processAlive) &&
           std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(10ms);
    }
    for (const pid_t pid : stopped) EXPECT_FALSE(test::processAlive(pid)) << pid;
    EXPECT_TRUE(test::childProcessesGoneWithin(kPageAnswer));
}

// A host that opens the editor from a thread that ends afterwards: the
// editor lives on with the host's process.
TEST(X11EditorProcess, AnEditorOpenedFromAThreadThatEndsLivesOn) {
    test::BridgeTapScope scope;
    Editor editor("octaver");
    X11HostWindow window(static_cast<int>(editor.width), static_cast<int>(editor.height));
    const BridgeTap* tap = nullptr;
    std::thread opener([&] { openAndWaitForThePage(editor, window, tap, scope.platform); });
    opener.join();
    ASSERT_NE(tap, nullptr);
    BridgeTap& page = *scope.platform.taps.back();
    test::runHostLoopFor({editor.hosted()}, 500ms);
    EXPECT_TRUE(editor.host.guiClosings.empty());
    EXPECT_EQ(askPage(editor, page, "_zelvaneTestReport('still here');"), "still here");
    editor.close();
}

// A host that ignores SIGCHLD: an editor that ended on its own is reaped by
// the system at once, and its id may name any process after that. Closing
// it signals nothing by that id, neither the process nor its group.
TEST(X11EditorProcess, AnEndedEditorIsNeverSignalledByItsIdWhenTheHostIgnoresSigchld) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            signal(SIGCHLD, SIG_IGN);
            ShownEditor shown("octaver");
            Editor& editor = shown.editor;
            const std::vector<pid_t> children = test::childProcesses();
            EXPECT_EQ(children.size(), 1u);
            const pid_t ended = children.empty() ? 0 : children.front();
            syscall(SYS_kill, ended, SIGKILL);
            EXPECT_TRUE(test::childProcessesGoneWithin(kPageAnswer));
            killsNoted.store(true);
            EXPECT_TRUE(test::runHostLoop({editor.hosted()}, kPageAnswer,
                                          [&] { return !editor.host.guiClosings.empty(); }));
            editor.close();
            killsNoted.store(false);
            std::size_t byItsId = 0;
            for (std::size_t index = 0; index < std::min(killCount.load(), killedIds.size()); ++index) {
                const pid_t id = killedIds[index].load();
                if (id == ended || id == -ended) ++byItsId;
            }
            std::fprintf(stderr, "%zu signals by the ended editor's id\n", byItsId);
            test::endExitTest();
        },
        ::testing::ExitedWithCode(0), "0 signals by the ended editor's id");
}

// The editor's end of its socket, descriptor 3 of `editor`, taken as a
// debugger would; -1 when it cannot be.
int editorsSocket(pid_t editor) {
    const int pidfd = platform::pidfdOpen(editor);
    if (pidfd < 0) return -1;
    const int socket = static_cast<int>(syscall(SYS_pidfd_getfd, pidfd, 3, 0));
    close(pidfd);
    return socket;
}

// `count` page messages of meters, as the editor's process sends them.
std::vector<std::uint8_t> meterFlood(std::size_t count) {
    const std::uint8_t meters[] = {0x83, 0x66, 'm', 'e', 't', 'e', 'r', 's', 0x01, 0x00};
    const std::vector<std::uint8_t> frame = platform::frames::FrameWriter(platform::frames::Kind::call)
                                                .text("_WebviewGui_receive64")
                                                .u32(1)
                                                .value(encodeBase64(meters, sizeof meters))
                                                .finish();
    std::vector<std::uint8_t> flood;
    for (std::size_t index = 0; index < count; ++index) flood.insert(flood.end(), frame.begin(), frame.end());
    return flood;
}

// The editor's side of the socket floods the plug-in with valid page
// messages, as a page calling the bridge in a loop would: the host's calls
// serve them a bounded number at a time, and the editor lives on.
TEST(X11EditorProcess, AFloodOfPageMessagesIsServedABoundedAmountPerCall) {
    ShownEditor shown("octaver");
    ASSERT_TRUE(shown.ready());
    Editor& editor = shown.editor;
    const BridgeTap* tap = shown.tap;
    const std::vector<pid_t> children = test::childProcesses();
    ASSERT_EQ(children.size(), 1u);
    const int socket = editorsSocket(children.front());
    ASSERT_GE(socket, 0);
    constexpr std::size_t kFlood = 2000;
    const std::vector<std::uint8_t> flood = meterFlood(kFlood);
    const std::size_t before = tap->fromPage.size();
    std::thread writer([&] { EXPECT_EQ(write(socket, flood.data(), flood.size()), ssize_t(flood.size())); });
    std::size_t calls = 0;
    std::size_t mostInOneCall = 0;
    const auto until = std::chrono::steady_clock::now() + kPageAnswer;
    while (tap->fromPage.size() < before + kFlood && std::chrono::steady_clock::now() < until) {
        const std::size_t served = tap->fromPage.size();
        editor.host.fireTimers(editor.plugin());
        mostInOneCall = std::max(mostInOneCall, tap->fromPage.size() - served);
        ++calls;
    }
    writer.join();
    close(socket);
    EXPECT_GE(tap->fromPage.size(), before + kFlood);
    EXPECT_LE(mostInOneCall, 32u);
    EXPECT_GE(calls, kFlood / 32);
    EXPECT_TRUE(editor.host.guiClosings.empty());
    EXPECT_EQ(askPage(editor, *shown.scope.platform.taps.back(), "_zelvaneTestReport('still here');"),
              "still here");
    editor.close();
}

// Two editors flooding at once, each host call of either serves both
// together no more than one editor's bound: with many editors open a call
// still costs only a few milliseconds.
TEST(X11EditorProcess, FloodsOfSeveralEditorsShareOneBoundPerCall) {
    test::TwoShownEditors two;
    ASSERT_TRUE(two.ready());
    Editor& octaver = two.octaver;
    Editor& swell = two.swell;
    const BridgeTap& octaverPage = *two.octaverPage;
    const BridgeTap& swellPage = *two.swellPage;
    const std::vector<pid_t> children = test::childProcesses();
    ASSERT_EQ(children.size(), 2u);
    constexpr std::size_t kFlood = 2000;
    const std::vector<std::uint8_t> flood = meterFlood(kFlood);
    const auto served = [&] { return octaverPage.fromPage.size() + swellPage.fromPage.size(); };
    const std::size_t before = served();
    std::vector<std::thread> writers;
    for (const pid_t child : children) {
        const int socket = editorsSocket(child);
        ASSERT_GE(socket, 0);
        writers.emplace_back([&flood, socket] {
            EXPECT_EQ(write(socket, flood.data(), flood.size()), ssize_t(flood.size()));
            close(socket);
        });
    }
    std::size_t mostInOneCall = 0;
    // Twice the single flood's work, on a machine that may be busy.
    const auto until = std::chrono::steady_clock::now() + kPageLoad;
    while (served() < before + 2 * kFlood && std::chrono::steady_clock::now() < until) {
        for (Editor* editor : {&octaver, &swell}) {
            const std::size_t ahead = served();
            editor->host.fireTimers(editor->plugin());
            mostInOneCall = std::max(mostInOneCall, served() - ahead);
        }
    }
    for (std::thread& writer : writers) writer.join();
    EXPECT_GE(served(), before + 2 * kFlood);
    EXPECT_LE(mostInOneCall, 32u);
    EXPECT_TRUE(octaver.host.guiClosings.empty());
    EXPECT_TRUE(swell.host.guiClosings.empty());
    octaver.close();
    swell.close();
    EXPECT_TRUE(test::childProcessesGoneWithin(kPageAnswer));
}

// A host that watches the editor's descriptor and runs main-thread
// callbacks only on its own tick: once the editor's end is found and the
// callback asked for, the descriptor is quiet, so the host's loop does not
// spin on it until the callback comes.
TEST(X11EditorProcess, AnEndedEditorsDescriptorIsQuietUntilTheCallback) {
    ShownEditor shown("octaver", {.posixFdSupport = true});
    ASSERT_TRUE(shown.ready());
    Editor& editor = shown.editor;
    const std::vector<pid_t> children = test::childProcesses();
    ASSERT_EQ(children.size(), 1u);
    ASSERT_EQ(editor.host.fds.size(), 1u);
    const int descriptor = editor.host.fds.begin()->first;
    editor.host.takeCallbackRequest();
    ASSERT_EQ(kill(children.front(), SIGKILL), 0);
    const auto until = std::chrono::steady_clock::now() + kPageAnswer;
    bool asked = false;
    while (!asked && std::chrono::steady_clock::now() < until) {
        editor.host.fireFds(editor.plugin());
        asked = editor.host.takeCallbackRequest();
        if (!asked) std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(asked) << "the plug-in never asked for the callback";
    pollfd watch{.fd = descriptor, .events = POLLIN, .revents = 0};
    EXPECT_EQ(poll(&watch, 1, 0), 0) << "the descriptor stayed readable";
    EXPECT_TRUE(editor.host.guiClosings.empty());
    editor.plugin()->on_main_thread(editor.plugin());
    EXPECT_EQ(editor.host.guiClosings, std::vector<bool>{true});
    EXPECT_TRUE(editor.host.fds.empty());
    EXPECT_TRUE(test::childProcessesGoneWithin(kPageAnswer));
}

// A host window that is gone when the editor is placed in it (a host's
// socket widget that went with an earlier editor) gets no page of its own
// on the screen: the editor ends and the host hears it closed.
TEST(X11EditorProcess, AGoneHostWindowEndsTheEditorInsteadOfShowingItAlone) {
    Editor editor("octaver");
    X11HostWindow window(static_cast<int>(editor.width), static_cast<int>(editor.height));
    const clap_window gone = window.clapWindow();
    window.destroy();
    ASSERT_TRUE(editor.gui->create(editor.plugin(), CLAP_WINDOW_API_X11, false));
    editor.gui->set_parent(editor.plugin(), &gone);
    editor.gui->show(editor.plugin());
    ASSERT_TRUE(test::runHostLoop({editor.hosted()}, kPageAnswer, [&] {
        return !editor.host.guiClosings.empty();
    })) << "the editor lived on outside the host's window";
    EXPECT_EQ(editor.host.guiClosings, std::vector<bool>{true});
    EXPECT_TRUE(test::childProcessesGoneWithin(kPageAnswer));
    editor.close();
}

// Two editors whose hosts run their work differently: the one on a timer
// also reads the other's socket and finds its process gone; the other, whose
// host watches its descriptor, still learns of it and reports closed.
TEST(X11EditorProcess, AnEditorEndedDuringAnothersWorkIsStillReportedClosed) {
    test::BridgeTapScope scope;
    Editor ticking("octaver", {.timerSupport = true});
    Editor watching("swell", {.posixFdSupport = true});
    X11HostWindow first(static_cast<int>(ticking.width), static_cast<int>(ticking.height), 0, 0);
    X11HostWindow second(static_cast<int>(watching.width), static_cast<int>(watching.height), 0, 600);
    ASSERT_TRUE(ticking.open(first));
    const std::vector<pid_t> before = test::childProcesses();
    ASSERT_TRUE(watching.open(second));
    std::vector<pid_t> watchingChild = test::childProcesses();
    std::erase_if(watchingChild,
                  [&](pid_t pid) { return std::find(before.begin(), before.end(), pid) != before.end(); });
    ASSERT_EQ(watchingChild.size(), 1u);
    ASSERT_EQ(kill(watchingChild.front(), SIGKILL), 0);
    // The ticking host's work goes first in each round, and reads both sockets.
    ASSERT_TRUE(test::runHostLoop({ticking.hosted(), watching.hosted()}, kPageAnswer, [&] {
        return !watching.host.guiClosings.empty();
    })) << "the watching host never heard its editor closed";
    EXPECT_TRUE(ticking.host.guiClosings.empty());
    EXPECT_TRUE(watching.host.fds.empty());
    ticking.close();
    EXPECT_TRUE(test::childProcessesGoneWithin(kPageAnswer));
}

} // namespace
} // namespace zelvane

// The plug-in's own editor on Linux: WebKitGTK views in the test host's X11
// windows, run by the host's timers, on the display tools/test.sh starts.
#include "editor/platform/platform.h"
#include "plugin/clap_abi.h"
#include "tests/support/bridge_tap_platform.h"
#include "tests/support/clap_audio_block.h"
#include "tests/support/clap_event_lists.h"
#include "tests/support/clap_plugin_instance.h"
#include "tests/support/clap_test_host.h"
#include "tests/support/host_loop.h"
#include "tests/support/x11_host_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <clocale>
#include <dlfcn.h>
#include <fstream>
#include <sstream>
#include <unistd.h>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// The plug-in's entry, linked into this program so its views open on the tap.
extern "C" const zelvane::clap_plugin_entry clap_entry;

namespace zelvane {
namespace {

using namespace std::chrono_literals;
using test::BridgeTap;
using test::HostRequest;
using test::X11HostWindow;

// Long enough for a first WebKit start on a loaded machine (about 1.5 s here).
constexpr auto kPageLoad = 30s;
constexpr auto kPageAnswer = 10s;

const clap_plugin_factory& factory() {
    clap_entry.init("");
    return *static_cast<const clap_plugin_factory*>(clap_entry.get_factory(CLAP_PLUGIN_FACTORY_ID));
}

// Whether a CBOR message is an array whose first item is the text `name`.
bool isNamed(const std::vector<std::uint8_t>& message, std::string_view name) {
    if (message.size() < 2 + name.size() || (message[0] & 0xE0) != 0x80) return false;
    if (message[1] != 0x60 + name.size()) return false;
    return std::string_view(reinterpret_cast<const char*>(message.data() + 2), name.size()) == name;
}

// One instance of an effect, made and initialised through the linked entry
// for a host that offers timers, with its editor's "clap.gui".
struct Editor {
    explicit Editor(const std::string& idTail) : instance(&factory(), host, test::pluginId(idTail)) {
        EXPECT_TRUE(instance->init(instance.get()));
        gui = instance.extension<clap_plugin_gui>(CLAP_EXT_GUI);
        gui->get_size(instance.get(), &width, &height);
    }

    const clap_plugin* plugin() const { return instance.get(); }
    test::HostedPlugin hosted() { return {&host, instance.get()}; }

    // As a host opens an embedded editor: create, size, parent, show.
    bool open(const X11HostWindow& window) {
        const clap_window parent = window.clapWindow();
        return gui->is_api_supported(plugin(), CLAP_WINDOW_API_X11, false) &&
               gui->create(plugin(), CLAP_WINDOW_API_X11, false) && gui->set_size(plugin(), width, height) &&
               gui->set_parent(plugin(), &parent) && gui->show(plugin());
    }
    void close() { gui->destroy(plugin()); }

    test::TestHost host{{.timerSupport = true}};
    test::PluginInstance instance;
    const clap_plugin_gui* gui = nullptr;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// Runs `script` in the page, whose last act must be one call of
// _zelvaneTestReport, and waits for that report.
std::optional<std::string> askPage(Editor& editor, BridgeTap& tap, const std::string& script) {
    const std::size_t before = tap.reports.size();
    if (!tap.evaluate(script)) return std::nullopt;
    if (!test::runHostLoop({editor.hosted()}, kPageAnswer, [&] { return tap.reports.size() > before; }))
        return std::nullopt;
    return tap.reports.back();
}

// Opens the editor and waits until the page said "ready" and shows the
// effect's parameters.
void openAndWaitForThePage(Editor& editor, const X11HostWindow& window, const BridgeTap*& tap,
                           test::BridgeTapPlatform& taps) {
    ASSERT_TRUE(editor.open(window));
    ASSERT_FALSE(taps.taps.empty());
    tap = taps.taps.back().get();
    ASSERT_TRUE(test::runHostLoop({editor.hosted()}, kPageLoad, [&] { return tap->pageSentReady(); }))
        << "the page never said ready";
}

// The page drawn in the host's window: hardly any of the host's background
// left, and the many colours of text and dials.
void expectThePageDrawn(const test::WindowPicture& picture) {
    EXPECT_LT(picture.shareOf(X11HostWindow::kBackground), 0.02);
    EXPECT_GT(picture.colourCount(), 20u);
    ASSERT_FALSE(picture.pixels.empty());
    EXPECT_LT(picture.shareOf(picture.pixels[picture.pixels.size() / 2]), 0.95) << "one colour: blank";
}

std::string artifactPath(const std::string& name) {
    std::filesystem::create_directories(ZELVANE_GUI_ARTIFACTS);
    return std::string(ZELVANE_GUI_ARTIFACTS) + "/" + name;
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

// The WebKit web processes this process started that still run.
int webProcessesOfThisProcess() {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        // pid (comm) state ppid ...: the name may hold spaces, the ')' ends it.
        const std::size_t end = line.rfind(')');
        if (end == std::string::npos || line.find("(WebKitWebProces") == std::string::npos) continue;
        std::istringstream rest(line.substr(end + 1));
        std::string state;
        int parent = 0;
        rest >> state >> parent;
        if (parent == getpid() && state != "Z") ++count;
    }
    return count;
}

class X11Editor : public ::testing::TestWithParam<std::string> {};

// The whole round of an editor in a host without "clap.webview/3": the page
// loads and draws in the host's window, a host change shows on it, a drag on
// a dial reaches the parameter, meters arrive while audio runs.
TEST_P(X11Editor, OpensInTheHostsWindowAndTalksOverTheBridge) {
    test::BridgeTapScope scope;
    Editor editor(GetParam());
    X11HostWindow window(static_cast<int>(editor.width), static_cast<int>(editor.height));
    const BridgeTap* tap = nullptr;
    openAndWaitForThePage(editor, window, tap, scope.platform);
    ASSERT_NE(tap, nullptr);
    BridgeTap& page = *scope.platform.taps.back();

    // The entire state reached the page and was drawn.
    ASSERT_TRUE(test::runHostLoop({editor.hosted()}, kPageLoad, [&] {
        return askPage(editor, page,
                       "_zelvaneTestReport(String(document.querySelectorAll('.param-range').length));")
                   .value_or("0") != "0";
    })) << "the page never showed the parameters";
    test::runHostLoopFor({editor.hosted()}, 500ms);
    const test::WindowPicture picture = window.picture();
    picture.writePpm(artifactPath(GetParam() + ".ppm"));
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
    ASSERT_TRUE(test::runHostLoop({editor.hosted()}, kPageAnswer, [&] {
        double now = beforeDrag;
        params->get_value(editor.plugin(), id, &now);
        return now != beforeDrag;
    })) << "the drag never reached the parameter";
    EXPECT_GT(editor.host.count(HostRequest::ParamsFlush), flushes);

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

    editor.close();
    EXPECT_EQ(page.view, nullptr);
    EXPECT_TRUE(test::runHostLoop({editor.hosted()}, 10s, [&] { return editor.host.timers.empty(); }));
}

INSTANTIATE_TEST_SUITE_P(ThreeEffects, X11Editor,
                         ::testing::Values("octaver", "decay-scale", "frequency-snap"),
                         [](const auto& testInfo) {
                             std::string name = testInfo.param;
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
        // The view left the host's window at once; its web process ended
        // while the timer ran on, and then the timer went back.
        EXPECT_GT(window.picture().shareOf(X11HostWindow::kBackground), 0.99);
        EXPECT_TRUE(test::runHostLoop({editor.hosted()}, 10s, [&] { return editor.host.timers.empty(); }));
        EXPECT_EQ(webProcessesOfThisProcess(), 0);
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
    test::runHostLoopFor({editor.hosted()}, 500ms);
    const BridgeTap* tap = nullptr;
    openAndWaitForThePage(editor, window, tap, scope.platform);
    editor.close();
}

TEST(X11EditorLifecycle, TwoInstancesShowTheirOwnPagesAtOnce) {
    test::BridgeTapScope scope;
    Editor octaver("octaver");
    Editor swell("swell");
    X11HostWindow first(static_cast<int>(octaver.width), static_cast<int>(octaver.height), 0, 0);
    X11HostWindow second(static_cast<int>(swell.width), static_cast<int>(swell.height), 600, 0);
    ASSERT_TRUE(octaver.open(first));
    ASSERT_TRUE(swell.open(second));
    ASSERT_EQ(scope.platform.taps.size(), 2u);
    BridgeTap& octaverPage = *scope.platform.taps[0];
    BridgeTap& swellPage = *scope.platform.taps[1];
    const std::vector<test::HostedPlugin> both{octaver.hosted(), swell.hosted()};
    ASSERT_TRUE(test::runHostLoop(both, kPageLoad,
                                  [&] { return octaverPage.pageSentReady() && swellPage.pageSentReady(); }));
    const std::string header = "_zelvaneTestReport(document.getElementById('header').textContent);";
    ASSERT_TRUE(test::runHostLoop(both, kPageLoad, [&] {
        const auto shows = [](const std::optional<std::string>& text, const char* name) {
            return text.has_value() && text->ends_with(name);
        };
        return shows(askPage(octaver, octaverPage, header), octaver.plugin()->desc->name) &&
               shows(askPage(swell, swellPage, header), swell.plugin()->desc->name);
    })) << "each page should show its own effect";
    ASSERT_TRUE(test::runHostLoop(both, kPageLoad, [&] {
        return first.picture().shareOf(X11HostWindow::kBackground) < 0.02 &&
               second.picture().shareOf(X11HostWindow::kBackground) < 0.02;
    }));
    octaver.close();
    EXPECT_NE(swellPage.view, nullptr);
    EXPECT_TRUE(askPage(swell, swellPage, header).has_value());
    swell.close();
}

TEST(X11EditorLifecycle, AHostThatDestroysItsWindowFirstHarmsNothing) {
    test::BridgeTapScope scope;
    Editor editor("octaver");
    // Destroyed while GTK runs on, and destroyed just before the gui is.
    for (const bool runBetween : {true, false}) {
        SCOPED_TRACE(runBetween ? "ticks between" : "gui destroyed at once");
        auto window =
            std::make_unique<X11HostWindow>(static_cast<int>(editor.width), static_cast<int>(editor.height));
        const BridgeTap* tap = nullptr;
        openAndWaitForThePage(editor, *window, tap, scope.platform);
        window->destroy();
        if (runBetween) test::runHostLoopFor({editor.hosted()}, 500ms);
        editor.gui->set_size(editor.plugin(), 300, 200);
        editor.close();
        test::runHostLoopFor({editor.hosted()}, 300ms);
    }
    // The process and its GTK still work.
    X11HostWindow window(static_cast<int>(editor.width), static_cast<int>(editor.height));
    const BridgeTap* tap = nullptr;
    openAndWaitForThePage(editor, window, tap, scope.platform);
    editor.close();
}

// In a process of its own, so GTK starts here for the first time: with the
// user's locale set to one GTK would otherwise switch to.
TEST(X11EditorProcess, OpeningKeepsTheProcessLocale) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("LC_ALL", "C.UTF-8", 1);
            const std::string before = std::setlocale(LC_ALL, nullptr);
            test::BridgeTapScope scope;
            Editor editor("octaver");
            X11HostWindow window(static_cast<int>(editor.width), static_cast<int>(editor.height));
            const BridgeTap* tap = nullptr;
            openAndWaitForThePage(editor, window, tap, scope.platform);
            const std::string after = std::setlocale(LC_ALL, nullptr);
            editor.close();
            std::fprintf(stderr, "locale before %s, after %s\n", before.c_str(), after.c_str());
            std::exit(before == "C" && after == before && !::testing::Test::HasFailure() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "locale before C, after C");
}

// A host that is a GTK 3 program: it started GTK and runs its main loop; the
// editor uses both as they are.
TEST(X11EditorProcess, AGtk3HostSharesItsGtk) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            void* gtk = dlopen("libgtk-3.so.0", RTLD_NOW | RTLD_GLOBAL);
            EXPECT_NE(gtk, nullptr);
            using InitCheck = int (*)(int*, char***);
            using Iteration = int (*)(void*, int);
            const auto initCheck = reinterpret_cast<InitCheck>(dlsym(gtk, "gtk_init_check"));
            const auto iteration = reinterpret_cast<Iteration>(dlsym(gtk, "g_main_context_iteration"));
            EXPECT_TRUE(initCheck(nullptr, nullptr));
            test::BridgeTapScope scope;
            Editor editor("octaver");
            X11HostWindow window(static_cast<int>(editor.width), static_cast<int>(editor.height));
            EXPECT_TRUE(editor.open(window));
            // The host's loop runs GTK's; the plug-in's ticks leave it alone.
            const bool ready = test::runHostLoop({editor.hosted()}, kPageLoad, [&] {
                while (iteration(nullptr, 0) != 0) {
                }
                return scope.platform.taps.back()->pageSentReady();
            });
            EXPECT_TRUE(ready);
            editor.close();
            std::fprintf(stderr, "page %s\n", ready && !::testing::Test::HasFailure() ? "ready" : "failed");
            std::exit(ready && !::testing::Test::HasFailure() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "page ready");
}

} // namespace
} // namespace zelvane

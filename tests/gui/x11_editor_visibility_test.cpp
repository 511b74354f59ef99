// The Linux editor as the user and the host see it come and go: what the
// host's window shows while the page opens, what the editor costs while the
// host's window cannot be seen, and how the end of its process reaches a
// host that is calling its timers or descriptors.
#include "tests/gui/x11_test_editor.h"
#include "tests/support/bridge_tap_platform.h"
#include "tests/support/clap_audio_block.h"
#include "tests/support/clap_plugin_instance.h"
#include "tests/support/clap_test_host.h"
#include "tests/support/host_loop.h"
#include "tests/support/process_census.h"
#include "tests/support/process_cpu.h"
#include "tests/support/signals.h"
#include "tests/support/x11_host_window.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace zelvane {
namespace {

using namespace std::chrono_literals;
using test::askPage;
using test::Editor;
using test::kPageAnswer;
using test::kPageLoad;
using test::pageDrawn;
using test::X11HostWindow;

// From the host's window to the page, the user sees the host's background,
// then light colours, never a black rectangle: the page's own black (its
// spectrum) covers well under half of the window. First and later opens.
TEST(X11EditorOpening, ShowsNoBlackFrameBeforeThePage) {
    test::BridgeTapScope scope;
    Editor editor("octaver");
    X11HostWindow window(static_cast<int>(editor.width), static_cast<int>(editor.height));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(editor.open(window));
        std::vector<test::WindowPicture> pictures;
        ASSERT_TRUE(test::runHostLoop({editor.hosted()}, kPageLoad, [&] {
            pictures.push_back(window.picture());
            return pageDrawn(pictures.back());
        })) << "the page was never drawn";
        // Ten rounds on: the page's pictures after its first one.
        const std::size_t drawnAt = pictures.size();
        test::runHostLoop({editor.hosted()}, kPageLoad, [&] {
            pictures.push_back(window.picture());
            return pictures.size() >= drawnAt + 10;
        });
        for (std::size_t index = 0; index < pictures.size(); ++index) {
            const double black = pictures[index].shareOf(0x000000);
            if (black < 0.6) continue;
            pictures[index].writePpm(test::artifactPath("black-frame-" + std::to_string(round) + ".ppm"));
            ADD_FAILURE() << "picture " << index << " of " << pictures.size() << " is " << black * 100
                          << " % black";
            break;
        }
        editor.close();
    }
}

// Whether the page comes to see itself as `state` ("hidden" or "visible"),
// which WebKit tells it a little after the window changed.
bool pageBecomes(Editor& editor, const test::BridgeTap& tap, const std::string& state) {
    return test::runHostLoop({editor.hosted()}, kPageAnswer, [&] {
        return askPage(editor, tap, "_zelvaneTestReport(document.visibilityState);") == state;
    });
}

// How many meter requests the page sent.
std::size_t meterRequests(const test::BridgeTap& tap) {
    const std::vector<std::uint8_t> named{0x83, 0x66, 'm', 'e', 't', 'e', 'r', 's'};
    return static_cast<std::size_t>(
        std::count_if(tap.fromPage.begin(), tap.fromPage.end(), [&](const auto& message) {
            return message.size() >= named.size() && std::equal(named.begin(), named.end(), message.begin());
        }));
}

// A host's audio thread: the effect plays a 440 Hz tone in real time, a
// block of 256 frames every 5.3 ms, from construction to destruction.
class RealTimeTone {
public:
    explicit RealTimeTone(const clap_plugin* played) : plugin(played) {
        EXPECT_TRUE(plugin->activate(plugin, kRate, 1, kFrames));
        thread = std::thread([this] { play(); });
    }
    ~RealTimeTone() {
        stop.store(true);
        thread.join();
        plugin->deactivate(plugin);
    }
    RealTimeTone(const RealTimeTone&) = delete;
    RealTimeTone& operator=(const RealTimeTone&) = delete;

private:
    static constexpr double kRate = 48000.0;
    static constexpr std::uint32_t kFrames = 256;

    void play() {
        if (!plugin->start_processing(plugin)) return;
        // One second of the tone holds whole periods, so it repeats seamlessly.
        const std::vector<float> tone = test::sine(static_cast<std::size_t>(kRate), 440.0, kRate);
        test::AudioBlock block(2, kFrames);
        std::vector<float> slice(kFrames);
        std::size_t at = 0;
        auto due = std::chrono::steady_clock::now();
        while (!stop.load()) {
            for (float& sample : slice) {
                sample = tone[at];
                at = (at + 1) % tone.size();
            }
            block.setInput(slice);
            plugin->process(plugin, &block.process(nullptr, nullptr));
            due += std::chrono::microseconds(static_cast<long>(kFrames * 1e6 / kRate));
            std::this_thread::sleep_until(due);
        }
        plugin->stop_processing(plugin);
    }

    const clap_plugin* plugin;
    std::atomic<bool> stop{false};
    std::thread thread;
};

// What the editor's processes cost, in per cent of one core: the editor's
// own, WebKit's web process and all of them (with WebKit's others).
struct EditorCpu {
    double editor = 0.0;
    double web = 0.0;
    double all = 0.0;
};

// Measures the editor whose process is `editorPid` over `duration` while
// the host's loop runs.
EditorCpu measureCpu(Editor& editor, pid_t editorPid, std::chrono::milliseconds duration) {
    const auto sample = [editorPid] {
        std::vector<test::ProcessTime> times{test::processTime(editorPid)};
        for (const pid_t pid : test::descendantProcesses(editorPid)) times.push_back(test::processTime(pid));
        return times;
    };
    const std::vector<test::ProcessTime> before = sample();
    const auto start = std::chrono::steady_clock::now();
    test::runHostLoopFor({editor.hosted()}, duration);
    const std::vector<test::ProcessTime> after = sample();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EditorCpu cpu;
    for (const test::ProcessTime& now : after) {
        const auto then = std::find_if(before.begin(), before.end(), [&](const test::ProcessTime& earlier) {
            return earlier.pid == now.pid;
        });
        const double share = 100.0 * (now.seconds - (then != before.end() ? then->seconds : 0.0)) / seconds;
        if (now.pid == editorPid) cpu.editor = share;
        if (now.name.starts_with("WebKitWebProc")) cpu.web += share;
        cpu.all += share;
    }
    return cpu;
}

void report(const char* when, const EditorCpu& cpu) {
    std::fprintf(stderr,
                 "editor's processes %s: editor %.1f %%, web process %.1f %%, all %.1f %% of a core\n", when,
                 cpu.editor, cpu.web, cpu.all);
}

// A host that closes its editor window by unmapping it, and tells the
// plug-in nothing (Ardour with a VST3 editor), a user who minimises it or
// rolls it up to its title bar, and a host that hides the editor: the page
// stops drawing and asking for meters, so the editor's processes cost almost
// nothing, and it draws again when the window is shown. The window unmapped
// is the top-level one above the window the editor lies in. Minimising and
// rolling up need a window manager; a rolled-up window stays mapped.
TEST(X11EditorVisibility, AnUnmappedHostWindowLeavesTheEditorIdle) {
    test::BridgeTapScope scope;
    Editor editor("pitch-shifter-layer1");
    X11HostWindow window(static_cast<int>(editor.width), static_cast<int>(editor.height), 40, 30, true);
    ASSERT_TRUE(editor.open(window));
    ASSERT_EQ(scope.platform.taps.size(), 1u);
    const test::BridgeTap& page = *scope.platform.taps.back();
    ASSERT_TRUE(test::runHostLoop({editor.hosted()}, kPageLoad, [&] { return pageDrawn(window.picture()); }));
    const std::vector<pid_t> children = test::childProcesses();
    ASSERT_EQ(children.size(), 1u);
    const pid_t editorPid = children.front();

    RealTimeTone tone(editor.plugin());
    const auto meteredSince = [&](std::size_t requests) {
        return test::runHostLoop({editor.hosted()}, kPageAnswer,
                                 [&] { return meterRequests(page) > requests + 2; });
    };
    ASSERT_TRUE(meteredSince(0))
        << "the page never asked for meters; it is "
        << askPage(editor, page, "_zelvaneTestReport(document.visibilityState);").value_or("silent");
    const EditorCpu visible = measureCpu(editor, editorPid, 1500ms);
    report("visible", visible);

    const auto expectIdleWhileHidden = [&](const char* when) {
        SCOPED_TRACE(when);
        EXPECT_TRUE(pageBecomes(editor, page, "hidden"));
        // A request on its way when the page was hidden may still come.
        test::runHostLoopFor({editor.hosted()}, 300ms);
        const std::size_t requests = meterRequests(page);
        const EditorCpu hidden = measureCpu(editor, editorPid, 1500ms);
        report(when, hidden);
        EXPECT_EQ(meterRequests(page), requests) << "the hidden page asked for meters";
        // Far above the fraction of a per cent measured here.
        EXPECT_LT(hidden.all, 8.0);
        return requests;
    };
    const auto expectShownAgain = [&](std::size_t requests) {
        EXPECT_TRUE(pageBecomes(editor, page, "visible"));
        EXPECT_TRUE(meteredSince(requests)) << "the page asks for meters no more";
        EXPECT_TRUE(test::runHostLoop({editor.hosted()}, kPageAnswer, [&] {
            return pageDrawn(window.picture());
        })) << "the page is not drawn again";
    };

    window.setMapped(false);
    std::size_t requests = expectIdleWhileHidden("while the host's window is unmapped");
    window.setMapped(true);
    expectShownAgain(requests);

    if (window.windowManagerRuns()) {
        ASSERT_TRUE(window.minimise()) << "the window manager never minimised the window";
        requests = expectIdleWhileHidden("while the host's window is minimised");
        window.setMapped(true);
        expectShownAgain(requests);

        ASSERT_TRUE(window.rollUp(true)) << "the window manager never rolled the window up";
        requests = expectIdleWhileHidden("while the host's window is rolled up");
        ASSERT_TRUE(window.rollUp(false)) << "the window manager never rolled the window down";
        expectShownAgain(requests);
    }

    editor.gui->hide(editor.plugin());
    requests = expectIdleWhileHidden("after gui.hide");
    editor.gui->show(editor.plugin());
    expectShownAgain(requests);
    editor.close();
}

// The editor follows the host's window through every change of its own
// mapping and its top-level's: shown after the editor opened in it, as
// hosts do, and put into a frame by a window manager.
TEST(X11EditorVisibility, FollowsTheHostsWindowAndWhatHoldsIt) {
    test::BridgeTapScope scope;
    Editor editor("octaver");
    X11HostWindow window(static_cast<int>(editor.width), static_cast<int>(editor.height));
    window.setMapped(false);
    ASSERT_TRUE(editor.open(window));
    const test::BridgeTap& page = *scope.platform.taps.back();
    ASSERT_TRUE(test::runHostLoop({editor.hosted()}, kPageLoad, [&] { return page.pageSentReady(); }));
    EXPECT_TRUE(pageBecomes(editor, page, "hidden"));

    window.setMapped(true);
    EXPECT_TRUE(pageBecomes(editor, page, "visible"));
    EXPECT_TRUE(
        test::runHostLoop({editor.hosted()}, kPageAnswer, [&] { return pageDrawn(window.picture()); }));

    window.putIntoFrame();
    EXPECT_TRUE(pageBecomes(editor, page, "visible"));
    window.setMapped(false);
    EXPECT_TRUE(pageBecomes(editor, page, "hidden"));
    window.setMapped(true);
    EXPECT_TRUE(pageBecomes(editor, page, "visible"));
    EXPECT_TRUE(
        test::runHostLoop({editor.hosted()}, kPageAnswer, [&] { return pageDrawn(window.picture()); }));
    editor.close();
}

// An editor whose process ended is found during the host's timer or
// descriptor call; the host hears it closed, and its timers and descriptors
// change only outside those calls.
TEST(X11EditorProcessEnd, ChangesNoHostTimerOrDescriptorDuringTheHostsCall) {
    for (const test::HostExtensions offered :
         {test::HostExtensions{.timerSupport = true}, test::HostExtensions{.posixFdSupport = true}}) {
        SCOPED_TRACE(offered.timerSupport ? "timers" : "descriptors");
        test::ShownEditor shown("octaver", offered);
        ASSERT_TRUE(shown.ready());
        Editor& editor = shown.editor;
        const std::vector<pid_t> children = test::childProcesses();
        ASSERT_EQ(children.size(), 1u);
        ASSERT_EQ(kill(children.front(), SIGKILL), 0);
        EXPECT_TRUE(test::runHostLoop({editor.hosted()}, kPageAnswer, [&] {
            return !editor.host.guiClosings.empty();
        })) << "the host never heard the editor closed";
        EXPECT_TRUE(editor.host.timers.empty());
        EXPECT_TRUE(editor.host.fds.empty());
        EXPECT_EQ(editor.host.changesWhileFiring, 0u);
        editor.close();
    }
}

} // namespace
} // namespace zelvane

// The Linux editor and the keyboard, with real (XTest) clicks and keys: a
// click into the page gives it the keyboard wherever the pointer goes next,
// and a click into the host's own window gives the keyboard back.
#include "plugin/clap_abi.h"
#include "tests/gui/x11_test_editor.h"
#include "tests/support/bridge_tap_platform.h"
#include "tests/support/clap_event_lists.h"
#include "tests/support/exit_test.h"
#include "tests/support/host_loop.h"
#include "tests/support/orphan_catcher.h"
#include "tests/support/process_census.h"
#include "tests/support/x11_host_window.h"

#include <gtest/gtest.h>

#include <X11/keysym.h>
#include <signal.h>

#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace zelvane {
namespace {

using namespace std::chrono_literals;
using test::askPage;
using test::kPageAnswer;
using test::ShownEditor;
using test::X11HostWindow;
using Focus = X11HostWindow::KeyboardFocus;

// The centre of the first dial, as "x y".
constexpr char kFirstDialCentre[] = R"js((() => {
  const dial = document.querySelector('.param-range-value').getBoundingClientRect();
  _zelvaneTestReport(Math.round(dial.left + dial.width / 2) + ' ' + Math.round(dial.top + dial.height / 2));
})();)js";

// Whether the page counts as focused, the class of the control that has its
// focus, and whether that control draws its focus ring.
constexpr char kPageFocus[] = R"js((() => {
  const active = document.activeElement;
  const ring = active.matches(':focus-visible') && getComputedStyle(active).outlineStyle !== 'none';
  _zelvaneTestReport((document.hasFocus() ? 'focused ' : 'unfocused ') + active.className.split(' ')[0] +
                     (ring ? ' ring' : ' no ring'));
})();)js";

// Counts the page's pointer releases from now on.
constexpr char kCountReleases[] = R"js((() => {
  window.zelvaneTestReleases = 0;
  addEventListener('pointerup', () => ++window.zelvaneTestReleases, true);
  _zelvaneTestReport('counting');
})();)js";

constexpr char kReleases[] = R"js(_zelvaneTestReport(String(window.zelvaneTestReleases));)js";

// A process stopped until resumed or until the scope ends, so that a failed
// check leaves no stopped editor behind, which would answer nothing more.
class StoppedProcess {
public:
    explicit StoppedProcess(pid_t pid) : pid_(pid), stopped_(kill(pid, SIGSTOP) == 0) {}
    StoppedProcess(const StoppedProcess&) = delete;
    StoppedProcess& operator=(const StoppedProcess&) = delete;
    ~StoppedProcess() { resume(); }

    bool stopped() const { return stopped_; }

    bool resume() {
        const bool resumed = stopped_ && kill(pid_, SIGCONT) == 0;
        stopped_ = false;
        return resumed;
    }

private:
    pid_t pid_;
    bool stopped_;
};

// Whether the host hears a parameter's value from the page within `wait`.
bool hostHearsAValue(test::Editor& editor, std::chrono::milliseconds wait) {
    const auto* params = editor.instance.extension<clap_plugin_params>(CLAP_EXT_PARAMS);
    bool heardValue = false;
    test::runHostLoop({editor.hosted()}, wait, [&] {
        test::InputEvents none;
        test::OutputEvents heard;
        params->flush(editor.plugin(), none.list(), heard.list());
        for (std::size_t index = 0; index < heard.size(); ++index)
            heardValue = heardValue || heard.header(index).type == CLAP_EVENT_PARAM_VALUE;
        return heardValue;
    });
    return heardValue;
}

// A host whose toolkit takes the keyboard on a click into its window where
// no window manager gives it (Qt), or one whose toolkit never does (GTK 2).
struct KeyboardHost {
    const char* name;
    bool takesTheKeyboardOnAClick;
};

void PrintTo(const KeyboardHost& host, std::ostream* out) { *out << host.name; }

// The host's own window beside its editors' windows (made first, so that a
// window manager has placed it by the time a page is ready) and the user's
// clicks, while the host's loop runs the editors' work.
class X11EditorKeyboard : public ::testing::TestWithParam<KeyboardHost> {
protected:
    X11HostWindow hostsOwn{300, 200, 1300, 30};
    const bool managed = hostsOwn.windowManagerRuns();
    std::vector<test::HostedPlugin> hosted;

    void click(X11HostWindow& into, int x, int y) {
        into.pointerTo(x, y);
        test::runHostLoopFor(hosted, 100ms);
        into.primaryButton(true);
        into.primaryButton(false);
    }

    // Clicks the first dial of the page in `window`.
    void clickTheFirstDial(test::Editor& editor, const test::BridgeTap& page, X11HostWindow& window) {
        const std::optional<std::string> centre = askPage(editor, page, kFirstDialCentre);
        ASSERT_TRUE(centre.has_value())
            << "the page never answered; the host heard " << editor.host.guiClosings.size() << " closings";
        const std::size_t space = centre->find(' ');
        ASSERT_NE(space, std::string::npos) << *centre;
        click(window, std::stoi(centre->substr(0, space)), std::stoi(centre->substr(space + 1)));
    }

    // Whether keys typed now reach the host's window: a window manager gives
    // it the keyboard; without one, the host's toolkit may take it, or the
    // keys follow the pointer there.
    bool hostHasTheKeyboard() const {
        const Focus focus = hostsOwn.keyboardFocus();
        return focus == Focus::onTheWindow || (!managed && focus == Focus::followsThePointer);
    }

    // A click into the host's window, after which its keys reach it.
    bool clickIntoTheHostsWindow() {
        click(hostsOwn, 150, 100);
        if (!managed && GetParam().takesTheKeyboardOnAClick) hostsOwn.takeKeyboardFocus();
        return test::runHostLoop(hosted, kPageAnswer, [&] { return hostHasTheKeyboard(); });
    }

    // Whether the page comes to report `expected` for kPageFocus.
    bool pageFocusBecomes(test::Editor& editor, const test::BridgeTap& page, const std::string& expected) {
        return test::runHostLoop(hosted, kPageAnswer,
                                 [&] { return askPage(editor, page, kPageFocus) == expected; });
    }
};

TEST_P(X11EditorKeyboard, AClickIntoThePageTakesTheKeyboardUntilAClickIntoTheHostsWindow) {
    ShownEditor shown("octaver");
    ASSERT_TRUE(shown.ready());
    test::Editor& editor = shown.editor;
    const test::BridgeTap& page = *shown.tap;
    hosted = {editor.hosted()};
    ASSERT_TRUE(clickIntoTheHostsWindow());

    clickTheFirstDial(editor, page, shown.window);
    EXPECT_TRUE(test::runHostLoop(hosted, kPageAnswer, [&] {
        return shown.window.keyboardFocus() == Focus::insideTheWindow;
    })) << "the editor's window never got the keyboard";
    // A pointer press hides the ring until the keyboard moves the focus.
    EXPECT_TRUE(pageFocusBecomes(editor, page, "focused param-range-value no ring"));

    // The pointer leaves the page; an arrow still turns the clicked dial,
    // and the host hears the parameter change.
    hostsOwn.pointerTo(150, 100);
    test::runHostLoopFor(hosted, 100ms);
    hostsOwn.typeKey(XK_Up);
    EXPECT_TRUE(hostHearsAValue(editor, kPageAnswer)) << "the arrow never turned the dial";
    hostsOwn.typeKey(XK_Tab);
    EXPECT_TRUE(pageFocusBecomes(editor, page, "focused param-range-value ring"))
        << askPage(editor, page, kPageFocus).value_or("");

    // A click into the host's window takes the keyboard back for good: the
    // editor does not take it again, and its keys no longer reach the page.
    ASSERT_TRUE(clickIntoTheHostsWindow()) << "the editor kept the keyboard";
    EXPECT_TRUE(pageFocusBecomes(editor, page, "unfocused param-range-value no ring"))
        << askPage(editor, page, kPageFocus).value_or("");
    hostsOwn.typeKey(XK_Up);
    EXPECT_FALSE(hostHearsAValue(editor, 500ms)) << "a key for the host turned the dial";
    EXPECT_TRUE(hostHasTheKeyboard());
    editor.close();
}

// A window manager focuses the host's window for a click into the page and
// tells the host to take the keyboard, at the click's time; a busy host
// does so only after the editor took the keyboard for the same click. The
// page keeps it all the same.
TEST_P(X11EditorKeyboard, AClickIntoThePageKeepsTheKeyboardWhenTheHostTakesItForThatClickLast) {
    if (!managed) GTEST_SKIP() << "only a window manager tells a host to take the keyboard";
    ShownEditor shown("octaver");
    ASSERT_TRUE(shown.ready());
    test::Editor& editor = shown.editor;
    const test::BridgeTap& page = *shown.tap;
    hosted = {editor.hosted()};
    shown.window.askToBeToldOfTheKeyboard();
    ASSERT_TRUE(clickIntoTheHostsWindow());

    clickTheFirstDial(editor, page, shown.window);
    ASSERT_TRUE(shown.window.takeTheKeyboardLastWhenTold()) << "the window manager never told the host";
    EXPECT_EQ(shown.window.keyboardFocus(), Focus::insideTheWindow) << "the host's window took the keyboard";
    EXPECT_TRUE(pageFocusBecomes(editor, page, "focused param-range-value no ring"));
    editor.close();
}

// Two editors, each in a process of its own: a click from one page into
// the other moves the keyboard, and a click into the host's window then
// gives it to the host, not back to the first editor: the first is busy
// (stopped) from the click into the second page until the host has the
// keyboard. It stops only once its page has the click's release: GTK holds
// the whole display (a server grab) while it takes in the end of a click,
// before it hands the release to the page, and stopped in there the first
// editor would stall every other program's requests to the display, the
// second editor's and the host's, which no busy editor does.
TEST_P(X11EditorKeyboard, AClickFromOneEditorIntoAnotherMovesTheKeyboardThatTheHostStillGetsBack) {
    test::BridgeTapScope scope;
    test::Editor octaver("octaver");
    test::Editor swell("swell");
    X11HostWindow first(static_cast<int>(octaver.width), static_cast<int>(octaver.height), 0, 0);
    X11HostWindow second(static_cast<int>(swell.width), static_cast<int>(swell.height), 0, 600);
    const test::BridgeTap* octaverPage = nullptr;
    const test::BridgeTap* swellPage = nullptr;
    test::openAndWaitForThePage(octaver, first, octaverPage, scope.platform);
    const std::vector<pid_t> octaverEditor = test::childProcesses();
    ASSERT_EQ(octaverEditor.size(), 1u);
    test::openAndWaitForThePage(swell, second, swellPage, scope.platform);
    ASSERT_NE(swellPage, nullptr);
    hosted = {octaver.hosted(), swell.hosted()};
    ASSERT_TRUE(clickIntoTheHostsWindow());

    ASSERT_EQ(askPage(octaver, *octaverPage, kCountReleases), "counting");
    clickTheFirstDial(octaver, *octaverPage, first);
    EXPECT_TRUE(pageFocusBecomes(octaver, *octaverPage, "focused param-range-value no ring"));
    ASSERT_TRUE(test::runHostLoop(hosted, kPageAnswer,
                                  [&] { return askPage(octaver, *octaverPage, kReleases) == "1"; }));
    StoppedProcess busy(octaverEditor.front());
    ASSERT_TRUE(busy.stopped());
    clickTheFirstDial(swell, *swellPage, second);
    EXPECT_TRUE(test::runHostLoop(hosted, kPageAnswer,
                                  [&] { return second.keyboardFocus() == Focus::insideTheWindow; }));
    EXPECT_TRUE(pageFocusBecomes(swell, *swellPage, "focused param-range-value no ring"));
    EXPECT_TRUE(clickIntoTheHostsWindow()) << "the keyboard went to an editor";
    ASSERT_TRUE(busy.resume());
    test::runHostLoopFor(hosted, 500ms);
    EXPECT_TRUE(hostHasTheKeyboard()) << "an editor took the keyboard again";
    EXPECT_TRUE(pageFocusBecomes(octaver, *octaverPage, "unfocused param-range-value no ring"));
    EXPECT_TRUE(pageFocusBecomes(swell, *swellPage, "unfocused param-range-value no ring"));
    octaver.close();
    swell.close();
}

// The user clicks into the page while the editor is busy, and the host
// destroys its window before the editor takes in the click; then the host
// ends without closing the editor, as a crashed host does. The editor
// takes the keyboard for the click at a time it reads from the X server,
// which it once read through the gone window, waiting for ever for an
// answer that never came: it then never heard its host end.
TEST(X11EditorClick, AClickTakenInAfterTheHostsWindowWentLeavesTheEditorEndingWithItsHost) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const test::OrphanCatcher orphans;
    EXPECT_EXIT(
        {
            ShownEditor shown("octaver");
            EXPECT_TRUE(shown.ready());
            const std::vector<pid_t> editor = test::childProcesses();
            EXPECT_EQ(editor.size(), 1u);
            if (editor.size() == 1) {
                StoppedProcess busy(editor.front());
                EXPECT_TRUE(busy.stopped());
                shown.window.pointerTo(shown.window.width() / 2, shown.window.height() / 2);
                shown.window.primaryButton(true);
                shown.window.primaryButton(false);
                shown.window.destroy();
            }
            test::runHostLoopFor({shown.editor.hosted()}, 500ms);
            test::endExitTestAsACrash();
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_TRUE(orphans.allEndWithin(kPageAnswer)) << "the editor outlived its host";
}

INSTANTIATE_TEST_SUITE_P(LinuxHosts, X11EditorKeyboard,
                         ::testing::Values(KeyboardHost{"qt", true}, KeyboardHost{"gtk2", false}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

} // namespace
} // namespace zelvane

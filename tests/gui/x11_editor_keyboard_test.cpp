// The Linux editor and the keyboard, with real (XTest) clicks and keys: a
// click into the page gives it the keyboard wherever the pointer goes next,
// and a click into the host's own window gives the keyboard back.
#include "plugin/clap_abi.h"
#include "tests/gui/x11_test_editor.h"
#include "tests/support/clap_event_lists.h"
#include "tests/support/host_loop.h"
#include "tests/support/x11_host_window.h"

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <chrono>
#include <optional>
#include <ostream>
#include <string>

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

class X11EditorKeyboard : public ::testing::TestWithParam<KeyboardHost> {};

TEST_P(X11EditorKeyboard, AClickIntoThePageTakesTheKeyboardUntilAClickIntoTheHostsWindow) {
    // The host's own window beside the editor's, mapped first so that a
    // window manager has placed both by the time the page is ready.
    X11HostWindow hostsOwn(300, 200, 700, 30);
    ShownEditor shown("octaver");
    ASSERT_TRUE(shown.ready());
    test::Editor& editor = shown.editor;
    X11HostWindow& window = shown.window;
    const test::BridgeTap& page = *shown.tap;
    const auto pageFocus = [&](const std::string& expected) {
        return test::runHostLoop({editor.hosted()}, kPageAnswer,
                                 [&] { return askPage(editor, page, kPageFocus) == expected; });
    };
    const auto click = [&](X11HostWindow& into, int x, int y) {
        into.pointerTo(x, y);
        test::runHostLoopFor({editor.hosted()}, 100ms);
        into.primaryButton(true);
        into.primaryButton(false);
    };
    // A click into the host's window, after which the keys it gets reach it:
    // a window manager gives it the keyboard; without one, the host's
    // toolkit may take it, or the keys follow the pointer there.
    const bool managed = hostsOwn.windowManagerRuns();
    const auto hostHasTheKeyboard = [&] {
        const Focus focus = hostsOwn.keyboardFocus();
        return focus == Focus::onTheWindow || (!managed && focus == Focus::followsThePointer);
    };
    const auto clickIntoTheHostsWindow = [&] {
        click(hostsOwn, 150, 100);
        if (!managed && GetParam().takesTheKeyboardOnAClick) hostsOwn.takeKeyboardFocus();
        return test::runHostLoop({editor.hosted()}, kPageAnswer, hostHasTheKeyboard);
    };
    ASSERT_TRUE(clickIntoTheHostsWindow());

    const std::optional<std::string> centre = askPage(editor, page, kFirstDialCentre);
    ASSERT_TRUE(centre.has_value());
    const std::size_t space = centre->find(' ');
    ASSERT_NE(space, std::string::npos) << *centre;
    click(window, std::stoi(centre->substr(0, space)), std::stoi(centre->substr(space + 1)));
    EXPECT_TRUE(test::runHostLoop({editor.hosted()}, kPageAnswer, [&] {
        return window.keyboardFocus() == Focus::insideTheWindow;
    })) << "the editor's window never got the keyboard";
    // A pointer press hides the ring until the keyboard moves the focus.
    EXPECT_TRUE(pageFocus("focused param-range-value no ring"));

    // The pointer leaves the page; an arrow still turns the clicked dial,
    // and the host hears the parameter change.
    hostsOwn.pointerTo(150, 100);
    test::runHostLoopFor({editor.hosted()}, 100ms);
    hostsOwn.typeKey(XK_Up);
    EXPECT_TRUE(hostHearsAValue(editor, kPageAnswer)) << "the arrow never turned the dial";
    hostsOwn.typeKey(XK_Tab);
    EXPECT_TRUE(pageFocus("focused param-range-value ring"))
        << askPage(editor, page, kPageFocus).value_or("");

    // A click into the host's window takes the keyboard back for good: the
    // editor does not take it again, and its keys no longer reach the page.
    ASSERT_TRUE(clickIntoTheHostsWindow()) << "the editor kept the keyboard";
    EXPECT_TRUE(pageFocus("unfocused param-range-value no ring"))
        << askPage(editor, page, kPageFocus).value_or("");
    hostsOwn.typeKey(XK_Up);
    EXPECT_FALSE(hostHearsAValue(editor, 500ms)) << "a key for the host turned the dial";
    EXPECT_TRUE(hostHasTheKeyboard());
    editor.close();
}

INSTANTIATE_TEST_SUITE_P(LinuxHosts, X11EditorKeyboard,
                         ::testing::Values(KeyboardHost{"qt", true}, KeyboardHost{"gtk2", false}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

} // namespace
} // namespace zelvane

// A host's window that ends under the editor: destroyed after the host hid
// the gui, or the moment the view is put into it; and the same gui given a
// new window after that or in the same moment, through CLAP and through
// VST3. X destroys the
// view's window with the host's at any moment, and any X error the editor
// meets outside a trap GDK's handler prints on the host's standard error
// before it ends the editor, and the host hears the gui closed.
#include "plugin/clap_abi.h"
#include "tests/gui/x11_test_editor.h"
#include "tests/support/bridge_tap_platform.h"
#include "tests/support/host_loop.h"
#include "tests/support/process_census.h"
#include "tests/support/standard_error_capture.h"
#include "tests/support/vst3_host_objects.h"
#include "tests/support/vst3_instance.h"
#include "tests/support/vst3_module.h"
#include "tests/support/x11_host_window.h"
#include "vst3/vst3_abi.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace zelvane {
namespace {

using namespace std::chrono_literals;
using test::X11HostWindow;

// Rounds enough to meet the hide's race with the window's end: the editor's
// old build lost it in 3 to 7 rounds of 8.
constexpr int kRounds = 8;

std::unique_ptr<X11HostWindow> windowFor(const test::Editor& editor) {
    return std::make_unique<X11HostWindow>(static_cast<int>(editor.width), static_cast<int>(editor.height));
}

// The gui given `window`, as a host gives a new one.
void giveWindow(test::Editor& editor, const X11HostWindow& window) {
    const clap_window parent = window.clapWindow();
    ASSERT_TRUE(editor.gui->set_parent(editor.plugin(), &parent));
    ASSERT_TRUE(editor.gui->show(editor.plugin()));
}

// Or the editor ended: then there is nothing to wait for.
void expectThePageDrawnIn(test::Editor& editor, const X11HostWindow& window) {
    EXPECT_TRUE(test::runHostLoop(
                    {editor.hosted()}, test::kPageLoad,
                    [&] { return test::pageDrawn(window.picture()) || !editor.host.guiClosings.empty(); }) &&
                editor.host.guiClosings.empty())
        << "the new window stays blank";
}

// The gui, given `window` as a host gives a new one, draws its page there.
void drawsItsPageIn(test::Editor& editor, const X11HostWindow& window) {
    giveWindow(editor, window);
    expectThePageDrawnIn(editor, window);
}

// Octaver's editor opened in a host window of its own, its page ready, and
// what its process writes on the host's standard error from the start.
struct OpenedEditor {
    OpenedEditor() : window(windowFor(editor)) {
        test::openAndWaitForThePage(editor, *window, tap, scope.platform);
    }

    test::BridgeTapScope scope;
    test::Editor editor{"octaver"};
    const test::StandardErrorCapture errors;
    std::unique_ptr<X11HostWindow> window;
    const test::BridgeTap* tap = nullptr;
};

void expectNoXError(const test::StandardErrorCapture& errors) {
    const std::string written = errors.text();
    EXPECT_EQ(written.find("X Window System error"), std::string::npos) << written;
}

// Hidden, then its window destroyed at once, as a host closes a plug-in's
// window: the editor lives on, and a new window shows its page, round
// after round. Every other round the editor is stopped meanwhile, as a
// busy one is, so the hide surely reaches X after the window's end.
TEST(X11EditorWindowEnd, AGuiHiddenThenItsWindowDestroyedDrawsInTheNextWindow) {
    OpenedEditor opened;
    test::Editor& editor = opened.editor;
    std::unique_ptr<X11HostWindow>& window = opened.window;
    const std::vector<pid_t> editors = test::childProcesses();
    ASSERT_EQ(editors.size(), 1u);
    for (int round = 0; round < kRounds && !HasFatalFailure(); ++round) {
        const bool stopped = round % 2 == 1;
        SCOPED_TRACE("round " + std::to_string(round) + (stopped ? ", the editor stopped" : ""));
        if (stopped) {
            ASSERT_EQ(kill(editors.front(), SIGSTOP), 0);
        }
        ASSERT_TRUE(editor.gui->hide(editor.plugin()));
        window->destroy();
        if (stopped) {
            ASSERT_EQ(kill(editors.front(), SIGCONT), 0);
        }
        test::runHostLoopFor({editor.hosted()}, 100ms);
        window = windowFor(editor);
        drawsItsPageIn(editor, *window);
        EXPECT_TRUE(editor.host.guiClosings.empty()) << "the editor ended: " << opened.errors.text();
    }
    editor.close();
    expectNoXError(opened.errors);
}

// The window destroyed and a new one given in the same moment, with no turn
// of the host's loop between, hidden first or not: the view's own window
// went with the old one, and the editor may hear of that only after the new
// parent, which it then draws in. Every other round the editor is stopped
// across it all, so it surely hears of the new parent first.
TEST(X11EditorWindowEnd, AWindowGivenAsTheOldIsDestroyedGetsThePage) {
    OpenedEditor opened;
    test::Editor& editor = opened.editor;
    std::unique_ptr<X11HostWindow>& window = opened.window;
    const std::vector<pid_t> editors = test::childProcesses();
    ASSERT_EQ(editors.size(), 1u);
    for (int round = 0; round < kRounds && !HasFailure(); ++round) {
        const bool stopped = round % 2 == 1;
        const bool hiddenFirst = round % 4 < 2;
        SCOPED_TRACE("round " + std::to_string(round) + (stopped ? ", the editor stopped" : "") +
                     (hiddenFirst ? ", hidden first" : ""));
        if (stopped) {
            ASSERT_EQ(kill(editors.front(), SIGSTOP), 0);
        }
        if (hiddenFirst) {
            ASSERT_TRUE(editor.gui->hide(editor.plugin()));
        }
        window->destroy();
        window = windowFor(editor);
        giveWindow(editor, *window);
        if (stopped) {
            ASSERT_EQ(kill(editors.front(), SIGCONT), 0);
        }
        expectThePageDrawnIn(editor, *window);
        EXPECT_TRUE(editor.host.guiClosings.empty()) << "the editor ended: " << opened.errors.text();
    }
    editor.close();
    expectNoXError(opened.errors);
}

// The host's window ends in the turn that places the view in it, just after
// X put the view there, with its showing and size still to come: the
// editor lives on and draws in the next window. (A show would place the
// view in the gone window again, which ends the editor without a word.)
TEST(X11EditorWindowEnd, AWindowDestroyedAsTheViewArrivesLeavesTheEditorGoing) {
    OpenedEditor opened;
    test::Editor& editor = opened.editor;
    std::unique_ptr<X11HostWindow>& window = opened.window;
    for (int round = 0; round < kRounds / 2 && !HasFatalFailure(); ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Taken out first, so the next placing is a first one again.
        ASSERT_TRUE(editor.gui->hide(editor.plugin()));
        test::runHostLoopFor({editor.hosted()}, 200ms);
        window = windowFor(editor);
        EXPECT_TRUE(window->destroyAsAViewArrives([&] {
            const clap_window parent = window->clapWindow();
            ASSERT_TRUE(editor.gui->set_parent(editor.plugin(), &parent));
            ASSERT_TRUE(editor.gui->set_size(editor.plugin(), editor.width, editor.height));
        })) << "the view never arrived";
        test::runHostLoopFor({editor.hosted()}, 300ms);
        EXPECT_TRUE(editor.host.guiClosings.empty()) << "the editor ended: " << opened.errors.text();
        window = windowFor(editor);
        drawsItsPageIn(editor, *window);
    }
    editor.close();
    expectNoXError(opened.errors);
}

// A VST3 host that closes its window after removed() and calls attached()
// with a new one later.
void attachedToANewWindowAfterTheOldWent(const test::Vst3Module& module) {
    test::Vst3Instance instance(module, module.classNamed("Zelvane: Octaver"));
    vst3::IPlugView* view = instance.controller->createView(vst3::kEditorViewName);
    ASSERT_NE(view, nullptr);
    vst3::ViewRect rect{};
    ASSERT_EQ(view->getSize(&rect), vst3::kResultOk);
    test::RecordingPlugFrame frame;
    ASSERT_EQ(view->setFrame(&frame), vst3::kResultOk);
    const test::StandardErrorCapture editorsErrors;
    for (int round = 0; round < 3 && !::testing::Test::HasFatalFailure(); ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        X11HostWindow window(rect.right - rect.left, rect.bottom - rect.top);
        ASSERT_EQ(view->attached(reinterpret_cast<void*>(window.clapWindow().x11),
                                 vst3::kPlatformTypeX11EmbedWindowID),
                  vst3::kResultOk);
        EXPECT_TRUE(test::runVst3Loop(frame.runLoop, test::kPageLoad, [&] {
            return test::pageDrawn(window.picture());
        })) << "the window stays blank";
        EXPECT_EQ(view->removed(), vst3::kResultOk);
        window.destroy();
        test::runVst3Loop(frame.runLoop, 100ms, [] { return false; });
    }
    view->setFrame(nullptr);
    view->release();
    expectNoXError(editorsErrors);
}

TEST(X11EditorWindowEnd, AVst3ViewAttachedToANewWindowAfterTheOldWentDrawsThere) {
    test::Vst3Module module;
    attachedToANewWindowAfterTheOldWent(module);
    // The ended editor is reaped by the module's own thread, which its
    // unload stops: waited for while the module is loaded.
    EXPECT_TRUE(test::childProcessesGoneWithin(test::kPageAnswer));
}

} // namespace
} // namespace zelvane
